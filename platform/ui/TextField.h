#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace kit {

// A one-line text entry: its text, or the placeholder in grey while the text is empty, inside a thin
// border. Keys reach it through insertText and deleteBackward. Main thread only.
class TextField : public View {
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

    void insertText(const std::string& text);
    // Removes the last character (a whole UTF-8 sequence).
    void deleteBackward();

    Size intrinsicContentSize() const override;
    void draw(Painter& painter) const override;

    static constexpr double textInset = 6;

protected:
    TextField() = default;
    void initWithFrame(const Rect& frame);

private:
    std::string text_;
    std::optional<std::string> placeholder_;
    FontPtr font_ = Font::systemFont(13);
    Color textColor_ = Color::black();
};

}  // namespace kit
