/*
 * Declares a text view whose create() is the way in for outside callers: it constructs the label,
 * then runs initWithFrame. The stored text and style feed both the size methods and draw, so the
 * two agree on font and line limit.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/TextAlignment.h"
#include "platform/ui/View.h"

namespace kit {

// A piece of text: font, colour, alignment and a limit on lines (0: any). Does not take touches.
class Label : public View {
public:
    static std::shared_ptr<Label> create(const Rect& frame = {});

    const std::optional<std::string>& text() const { return text_; }
    void setText(std::optional<std::string> text);
    const FontPtr& font() const { return font_; }
    void setFont(FontPtr font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);

    Size intrinsicContentSize() const override;
    // Only the width is used; the height offered does not limit the result.
    Size sizeThatFits(const Size& size) const override;
    void draw(Painter& painter) const override;

protected:
    Label() = default;
    void initWithFrame(const Rect& frame);

private:
    // Unset and empty both draw nothing.
    std::optional<std::string> text_;
    // Never null: setFont replaces null with this same default.
    FontPtr font_ = Font::systemFont(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::left;
    // Never negative, as setNumberOfLines turns such values into 0.
    int numberOfLines_ = 1;
};

}  // namespace kit
