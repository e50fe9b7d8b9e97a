#pragma once

namespace kit {

// The keys kit's views act on; every other key is `other`.
enum class Key { left, right, up, down, enter, space, escape, other };

// One key going down, with whether Shift was held.
struct KeyPress {
    Key key = Key::other;
    bool shift = false;
};

}  // namespace kit
