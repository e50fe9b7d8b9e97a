#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/TextInputClient.h"
#include "platform/ui/View.h"

namespace kit {

// A one-line text entry: its text, or the placeholder in grey while the text is empty, inside a thin
// border. A tap makes it the first responder; typing adds at the end, Backspace takes the last
// character away, and an input method's composition shows after the text. Main thread only.
class TextField : public View, public TextInputClient {
public:
    static std::shared_ptr<TextField> create(const Rect& frame = {});

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const std::optional<std::string>& placeholder() const { return placeholder_; }
    void setPlaceholder(std::optional<std::string> placeholder);
    const FontPtr& font() const { return font_; }
    void setFont(FontPtr font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color);
    // A password's field: a dot for each character, and a password to the input method.
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure);

    void insertText(const std::string& text) override;
    // Removes the last character (a whole UTF-8 sequence).
    void deleteBackward();
    void setMarkedText(const std::string& text, std::size_t cursor) override;
    bool editKey(const KeyPress& press) override;
    Rect caretRect() const override;
    TextInputTraits textInputTraits() const override;
    bool canBecomeFirstResponder() const override { return true; }
    void touchesBegan(const Touch&) override { becomeFirstResponder(); }

    Size intrinsicContentSize() const override;
    void draw(Painter& painter) const override;

    static constexpr double textInset = 6;

protected:
    TextField() = default;
    void initWithFrame(const Rect& frame);

private:
    // What is shown: the text and the composition after it, or a dot for each of their characters.
    std::string shownText() const;
    Rect textRect() const;

    std::string text_;
    std::string marked_;
    std::optional<std::string> placeholder_;
    FontPtr font_ = Font::systemFont(13);
    Color textColor_ = Color::black();
    bool secure_ = false;
};

}  // namespace kit
