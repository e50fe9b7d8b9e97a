/*
 * Holds one line of UTF-8 text and paints it, or the placeholder when there is none. Setters and
 * key edits change a member and request a redraw, and draw() reads the result.
 */
#include "platform/ui/TextField.h"

#include "platform/ui/Painter.h"

namespace kit {

std::shared_ptr<TextField> TextField::create(const Rect& frame)
{
    std::shared_ptr<TextField> field(new TextField);
    field->initWithFrame(frame);
    return field;
}

// Not virtual, so a subclass's create() must reach this version for the border and background to
// be set.
void TextField::initWithFrame(const Rect& frame)
{
    View::initWithFrame(frame);
    setBackgroundColor(Color::white());
    layer().borderWidth = 0.5;
    layer().borderColor = {0.75, 0.75, 0.78, 1};
    layer().cornerRadius = 4;
}

void TextField::setText(std::string text)
{
    text_ = std::move(text);
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::optional<std::string> placeholder)
{
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setFont(FontPtr font)
{
    // Drawing and sizing dereference font_ unchecked, so null becomes the default font.
    font_ = font ? std::move(font) : Font::systemFont(13);
    setNeedsDisplay();
}

void TextField::setTextColor(Color color)
{
    textColor_ = color;
    setNeedsDisplay();
}

void TextField::insertText(const std::string& text)
{
    text_ += text;
    setNeedsDisplay();
}

void TextField::deleteBackward()
{
    if (text_.empty())
        return;
    // Step back over continuation bytes to the start of the last character.
    size_t end = text_.size() - 1;
    // Continuation bytes have the form 10xxxxxx: for the bytes C3 A9 the loop steps from A9 to C3,
    // and both are erased.
    while (end > 0 && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80)
        --end;
    text_.erase(end);
    setNeedsDisplay();
}

Size TextField::intrinsicContentSize() const
{
    // At 13 points the height is 13 + 12 + 4 = 29.
    return {-1, font_->pointSize() + 2 * textInset + 4};
}

void TextField::draw(Painter& painter) const
{
    const Rect inner = bounds().inset({0, textInset, 0, textInset});
    if (!text_.empty())
        painter.drawText(text_, *font_, textColor_, inner, TextAlignment::left, 1);
    else if (placeholder_ && !placeholder_->empty())
        painter.drawText(*placeholder_, *font_, {0.78, 0.78, 0.8, 1}, inner, TextAlignment::left, 1);
}

}  // namespace kit
