#pragma once

#include <cstddef>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/Key.h"

namespace kit {

// What the input method is told of the text being edited.
struct TextInputTraits {
    enum class Purpose { text, number, phone, email, url, password, pin };
    Purpose purpose = Purpose::text;
    bool multiline = false;
    // Whether the input method may correct, complete and capitalise words (not for secrets and codes).
    bool autoCorrect = true;
    friend bool operator==(const TextInputTraits&, const TextInputTraits&) = default;
};

// A view that edits text, as the window's first responder: the keyboard's editing keys and the input
// method's committed and composed text reach it. Main thread only.
class TextInputClient {
public:
    virtual ~TextInputClient() = default;

    // Committed text, replacing the selection.
    virtual void insertText(const std::string& text) = 0;
    // The input method's composition in progress, shown at the caret and not yet part of the text;
    // `cursor` is a byte offset into it. Empty: the composition ended.
    virtual void setMarkedText(const std::string& text, std::size_t cursor) = 0;
    // An editing key (backspace, delete, arrows, home, end, enter, tab): whether it was used.
    virtual bool editKey(const KeyPress& press) = 0;
    // Where the caret is, in the view's own coordinates: the input method puts its window beside it.
    virtual Rect caretRect() const = 0;
    virtual TextInputTraits textInputTraits() const = 0;
};

}  // namespace kit
