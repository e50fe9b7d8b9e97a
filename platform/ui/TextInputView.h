#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AttributedText.h"
#include "platform/ui/TextInputClient.h"
#include "platform/ui/View.h"

namespace kit {

// A text field, or a text area when multiline: styled text with a caret and a selection, the input
// method's composition shown underlined at the caret, a placeholder while empty, dots for a secret,
// and a length limit counted as JavaScript counts (UTF-16 units). A tap makes it the window's first
// responder and puts the caret there; a drag selects; Ctrl+A, C, X and V select all, copy, cut and
// paste (never a secret's text). A single line scrolls sideways to keep the caret
// in view, a text area scrolls down. What the user changes is told through the callbacks; what the
// program sets is not. Main thread only.
class TextInputView : public View, public TextInputClient {
public:
    static std::shared_ptr<TextInputView> create(const Rect& frame = {});

    // Byte offsets into the text, start <= end.
    struct Selection {
        std::size_t start = 0, end = 0;
        friend bool operator==(const Selection&, const Selection&) = default;
    };

    const std::string& text() const { return text_; }
    // Replaces the text (made valid UTF-8); the caret goes to its end.
    void setText(std::string text);
    Selection selection() const;
    // Clamped to the text and moved onto character boundaries.
    void setSelection(Selection selection);

    // The text's font, size, colour and spacing (the span's text is ignored).
    void setStyle(const AttributedText::Span& style);
    const AttributedText::Span& style() const { return style_; }
    void setAlignment(TextAlignment alignment);
    void setPlaceholder(std::string placeholder, std::optional<Color> color = std::nullopt);
    void setCaretColor(Color color);
    void setCaretHidden(bool hidden);
    void setSelectionColor(Color color);
    // Room between the bounds and the text.
    void setContentInsets(const EdgeInsets& insets);

    void setMultiline(bool multiline);
    bool isMultiline() const { return multiline_; }
    void setSecure(bool secure);
    void setEditable(bool editable);
    bool isEditable() const { return editable_; }
    // At most this many UTF-16 units; none: no limit.
    void setMaxLength(std::optional<std::size_t> length);
    void setTraits(const TextInputTraits& traits);

    // The user's edits. onKeyPress hears each key or committed text first ("Backspace", "Enter" or
    // the text), then onTextChange follows when the text changed.
    std::function<void(const std::string& key)> onKeyPress;
    std::function<void()> onTextChange;
    std::function<void()> onSelectionChange;
    // Enter in a single line, or in a text area: true when it was taken (submitted), so no line is
    // added.
    std::function<bool()> onReturn;
    std::function<void(bool editing)> onEditingChange;

    // The size the text (or the placeholder) takes laid out in the current width.
    Size contentSize() const;

    // TextInputClient.
    void insertText(const std::string& text) override;
    void setMarkedText(const std::string& text, std::size_t cursor) override;
    bool editKey(const KeyPress& press) override;
    Rect caretRect() const override;
    TextInputTraits textInputTraits() const override;

    bool canBecomeFirstResponder() const override { return editable_; }
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void draw(Painter& painter) const override;

protected:
    TextInputView() = default;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    // What is laid out: the text with the composition at the caret, dots for a secret, line breaks
    // as U+2028; and where a byte of the text lands in it.
    struct Shown {
        AttributedText paragraph;
        std::string display;
    };
    Shown shown() const;
    std::size_t displayOffset(std::size_t offset) const;
    std::size_t textOffset(std::size_t displayOffset) const;
    Rect textBox() const;
    double wrapWidth() const;
    // The text's top left in the view: the insets, centred vertically for a single line, scrolled.
    Point textOrigin() const;
    Rect caretInText(std::size_t offset) const;
    void replaceSelection(const std::string& text);
    void moveCaret(std::size_t offset, bool extend);
    std::size_t lineEdge(bool end) const;
    std::size_t lineAbove(bool below) const;
    void scrollToCaret();
    // Ctrl+A selects all; Ctrl+C, Ctrl+X and Ctrl+V copy, cut and paste through the general pasteboard.
    bool shortcut(char32_t character);
    void changed(bool textChanged);

    std::string text_;
    std::size_t anchor_ = 0, caret_ = 0;
    std::string marked_;
    std::size_t markedCursor_ = 0;
    AttributedText::Span style_;
    TextAlignment alignment_ = TextAlignment::left;
    std::string placeholder_;
    Color placeholderColor_{0.235, 0.235, 0.263, 0.3};
    Color caretColor_{0, 0.478, 1, 1};
    Color selectionColor_{0, 0.478, 1, 0.25};
    bool caretHidden_ = false;
    EdgeInsets insets_;
    bool multiline_ = false;
    bool secure_ = false;
    bool editable_ = true;
    std::optional<std::size_t> maxLength_;
    TextInputTraits traits_;
    Point scroll_;
};

}  // namespace kit
