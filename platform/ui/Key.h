#pragma once

namespace kit {

// The keys kit's views act on; every other key is `other` (typed characters reach the text being
// edited as text, not as keys).
enum class Key { left, right, up, down, enter, space, escape, backspace, deleteForward, home, end, tab, other };

// One key going down, with the modifiers held.
struct KeyPress {
    Key key = Key::other;
    bool shift = false;
    bool control = false;
};

}  // namespace kit
