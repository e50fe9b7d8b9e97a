/*
 * Keeps a text and its style, and passes them to the shared text measuring and painting code. Each
 * setter stores its value and asks for a redraw; nothing measured is kept, so sizes are worked out
 * anew on every call.
 */
#include "platform/ui/Label.h"

#include "platform/ui/Painter.h"
#include "platform/ui/TextMeasure.h"

namespace kit {

std::shared_ptr<Label> Label::create(const Rect& frame)
{
    std::shared_ptr<Label> label(new Label);
    label->initWithFrame(frame);
    return label;
}

void Label::initWithFrame(const Rect& frame)
{
    View::initWithFrame(frame);
    setUserInteractionEnabled(false);
}

void Label::setText(std::optional<std::string> text)
{
    text_ = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(FontPtr font)
{
    // A null font becomes the default one, because measuring and drawing dereference font_
    // unchecked.
    font_ = font ? std::move(font) : Font::systemFont(17);
    setNeedsDisplay();
}

void Label::setTextColor(Color color)
{
    textColor_ = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment)
{
    alignment_ = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines)
{
    numberOfLines_ = lines < 0 ? 0 : lines;
    setNeedsDisplay();
}

Size Label::intrinsicContentSize() const
{
    // Passes 0 where sizeThatFits passes the caller's width. Absent text takes no space, while an
    // empty string is still measured.
    return text_ ? measureText(*text_, *font_, 0, numberOfLines_) : Size{0, 0};
}

Size Label::sizeThatFits(const Size& size) const
{
    return text_ ? measureText(*text_, *font_, size.width, numberOfLines_) : Size{0, 0};
}

void Label::draw(Painter& painter) const
{
    if (text_ && !text_->empty())
        painter.drawText(*text_, *font_, textColor_, bounds(), alignment_, numberOfLines_);
}

}  // namespace kit
