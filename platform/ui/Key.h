#pragma once

namespace kit {

// The keys kit's views act on; every other key is `other` (typed characters reach the text being
// edited as text, not as keys).
enum class Key { left, right, up, down, enter, space, escape, backspace, deleteForward, home, end, tab, other };

// One key going down, with the modifiers held; for `other`, the character on its key when there is
// one (lower case: 'a' for Ctrl+A and Ctrl+Shift+A alike).
struct KeyPress {
    Key key = Key::other;
    bool shift = false;
    bool control = false;
    char32_t character = 0;
};

}  // namespace kit
