#include "platform/ui/TextField.h"

#include <algorithm>

#include "platform/foundation/Utf8.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextMeasure.h"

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

void TextField::setSecureTextEntry(bool secure)
{
    secure_ = secure;
    setNeedsDisplay();
}

TextInputTraits TextField::textInputTraits() const
{
    TextInputTraits traits;
    if (secure_) {
        traits.purpose = TextInputTraits::Purpose::password;
        traits.autoCorrect = false;
    }
    return traits;
}

void TextField::insertText(const std::string& text)
{
    marked_.clear();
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

void TextField::setMarkedText(const std::string& text, std::size_t)
{
    marked_ = text;
    setNeedsDisplay();
}

bool TextField::editKey(const KeyPress& press)
{
    if (press.key != Key::backspace || !marked_.empty())
        return false;
    deleteBackward();
    return true;
}

std::string TextField::shownText() const
{
    const std::string all = text_ + marked_;
    if (!secure_)
        return all;
    std::string dots;
    for (const char byte : all)
        if (!utf8::isContinuation(byte))
            dots += "\u2022";
    return dots;
}

Rect TextField::textRect() const
{
    return bounds().inset({0, textInset, 0, textInset});
}

Rect TextField::caretRect() const
{
    const Rect inner = textRect();
    const double width = std::min(inner.width(), measureText(shownText(), *font_).width);
    const double height = font_->pointSize() * 1.2;
    return {inner.minX() + width, inner.midY() - height / 2, 1, height};
}

Size TextField::intrinsicContentSize() const
{
    // At 13 points the height is 13 + 12 + 4 = 29.
    return {-1, font_->pointSize() + 2 * textInset + 4};
}

void TextField::draw(Painter& painter) const
{
    const Rect inner = textRect();
    if (!text_.empty() || !marked_.empty())
        painter.drawText(shownText(), *font_, textColor_, inner, TextAlignment::left, 1);
    else if (placeholder_ && !placeholder_->empty())
        painter.drawText(*placeholder_, *font_, {0.78, 0.78, 0.8, 1}, inner, TextAlignment::left, 1);
}

}  // namespace kit
