#include "platform/ui/TextInputView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Utf8.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/Window.h"

namespace kit {
namespace {

constexpr std::string_view lineBreak = "\u2028";
constexpr std::string_view dot = "\u2022";
constexpr double caretWidth = 2;

// The text as valid UTF-8: each broken sequence becomes U+FFFD.
std::string validated(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t width = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        bool whole = width > 0 && at + width <= text.size();
        for (std::size_t i = 1; whole && i < width; ++i)
            whole = utf8::isContinuation(text[at + i]);
        if (whole) {
            out.append(text.substr(at, width));
            at += width;
        } else {
            out += "\uFFFD";
            ++at;
        }
    }
    return out;
}

}  // namespace

std::shared_ptr<TextInputView> TextInputView::create(const Rect& frame)
{
    std::shared_ptr<TextInputView> view(new TextInputView);
    view->initWithFrame(frame);
    return view;
}

void TextInputView::setText(std::string text)
{
    std::string valid = validated(text);
    if (!multiline_)
        std::replace(valid.begin(), valid.end(), '\n', ' ');
    text_ = std::move(valid);
    marked_.clear();
    anchor_ = caret_ = text_.size();
    scrollToCaret();
    setNeedsDisplay();
}

TextInputView::Selection TextInputView::selection() const
{
    return {std::min(anchor_, caret_), std::max(anchor_, caret_)};
}

void TextInputView::setSelection(Selection selection)
{
    anchor_ = utf8::boundaryAtOrBefore(text_, std::min(selection.start, selection.end));
    caret_ = utf8::boundaryAtOrBefore(text_, std::max(selection.start, selection.end));
    scrollToCaret();
    setNeedsDisplay();
}

void TextInputView::setStyle(const AttributedText::Span& style)
{
    style_ = style;
    style_.text.clear();
    setNeedsDisplay();
}

void TextInputView::setAlignment(TextAlignment alignment)
{
    alignment_ = alignment;
    setNeedsDisplay();
}

void TextInputView::setPlaceholder(std::string placeholder, std::optional<Color> color)
{
    placeholder_ = validated(placeholder);
    if (color)
        placeholderColor_ = *color;
    setNeedsDisplay();
}

void TextInputView::setCaretColor(Color color)
{
    caretColor_ = color;
    setNeedsDisplay();
}

void TextInputView::setCaretHidden(bool hidden)
{
    caretHidden_ = hidden;
    setNeedsDisplay();
}

void TextInputView::setSelectionColor(Color color)
{
    selectionColor_ = color;
    setNeedsDisplay();
}

void TextInputView::setContentInsets(const EdgeInsets& insets)
{
    insets_ = insets;
    setNeedsDisplay();
}

void TextInputView::setMultiline(bool multiline)
{
    multiline_ = multiline;
    traits_.multiline = multiline;
    setNeedsDisplay();
}

void TextInputView::setSecure(bool secure)
{
    if (secure == secure_)
        return;
    secure_ = secure;
    if (auto win = window(); win && isFirstResponder())
        win->firstResponderTraitsChanged();
    setNeedsDisplay();
}

void TextInputView::setEditable(bool editable)
{
    editable_ = editable;
    if (!editable)
        resignFirstResponder();
    setNeedsDisplay();
}

void TextInputView::setMaxLength(std::optional<std::size_t> length)
{
    maxLength_ = length;
}

void TextInputView::setTraits(const TextInputTraits& traits)
{
    const TextInputTraits before = textInputTraits();
    traits_ = traits;
    traits_.multiline = multiline_;
    if (auto win = window(); win && isFirstResponder() && before != textInputTraits())
        win->firstResponderTraitsChanged();
}

TextInputTraits TextInputView::textInputTraits() const
{
    TextInputTraits traits = traits_;
    if (secure_) {
        traits.purpose = traits.purpose == TextInputTraits::Purpose::pin ? traits.purpose : TextInputTraits::Purpose::password;
        traits.autoCorrect = false;
    }
    return traits;
}

// What is shown.

TextInputView::Shown TextInputView::shown() const
{
    Shown result;
    const std::size_t at = selection().start;
    auto append = [&](std::string_view part) {
        for (std::size_t i = 0; i < part.size(); i = utf8::next(part, i)) {
            const std::string_view character = part.substr(i, utf8::next(part, i) - i);
            if (character == "\n")
                result.display += lineBreak;
            else if (secure_)
                result.display += dot;
            else
                result.display += character;
        }
    };
    append(std::string_view(text_).substr(0, at));
    append(marked_);
    append(std::string_view(text_).substr(marked_.empty() ? at : selection().end));
    AttributedText::Span span = style_;
    span.text = result.display;
    result.paragraph.spans = {span};
    result.paragraph.alignment = alignment_;
    result.paragraph.numberOfLines = multiline_ ? 0 : 1;
    result.paragraph.ellipsize = AttributedText::Ellipsize::clip;
    return result;
}

std::size_t TextInputView::displayOffset(std::size_t offset) const
{
    // Each character of the text shows as itself, a dot or a line break, the composition at the caret.
    const std::size_t at = selection().start;
    std::size_t display = 0;
    for (std::size_t i = 0; i < std::min(offset, text_.size()); i = utf8::next(text_, i)) {
        if (i == at && !marked_.empty())
            display += secure_ ? utf8::utf16Length(marked_) * dot.size() : marked_.size();
        const std::size_t width = utf8::next(text_, i) - i;
        display += text_[i] == '\n' ? lineBreak.size() : secure_ ? dot.size() : width;
    }
    return display;
}

std::size_t TextInputView::textOffset(std::size_t display) const
{
    std::size_t shownSoFar = 0;
    std::size_t i = 0;
    for (; i < text_.size(); i = utf8::next(text_, i)) {
        const std::size_t width = utf8::next(text_, i) - i;
        const std::size_t step = text_[i] == '\n' ? lineBreak.size() : secure_ ? dot.size() : width;
        if (shownSoFar + step > display)
            break;
        shownSoFar += step;
    }
    return i;
}

Rect TextInputView::textBox() const
{
    return Rect{0, 0, bounds().width(), bounds().height()}.inset(insets_);
}

double TextInputView::wrapWidth() const
{
    // A single line is as long as its text; a text area wraps at its width.
    return multiline_ ? std::max(1.0, textBox().width()) : 0;
}

Point TextInputView::textOrigin() const
{
    const Rect box = textBox();
    double top = box.minY();
    double left = box.minX();
    if (multiline_)
        return {left - scroll_.x, top - scroll_.y};
    const AttributedText paragraph = shown().paragraph;
    top += (box.height() - caretRectInText(paragraph, 0, 0).height()) / 2;
    if (alignment_ != TextAlignment::left) {
        const double width = measureAttributedText(paragraph).width;
        if (width < box.width())
            left += alignment_ == TextAlignment::center ? (box.width() - width) / 2 : box.width() - width;
    }
    return {left - scroll_.x, top - scroll_.y};
}

Rect TextInputView::caretInText(std::size_t offset) const
{
    return caretRectInText(shown().paragraph, wrapWidth(), displayOffset(offset));
}

Rect TextInputView::caretRect() const
{
    const Point origin = textOrigin();
    const std::size_t inComposition = marked_.empty() ? 0 : std::min(markedCursor_, marked_.size());
    return caretRectInText(shown().paragraph, wrapWidth(), displayOffset(caret_) + inComposition).offsetBy(origin.x, origin.y);
}

Size TextInputView::contentSize() const
{
    AttributedText paragraph = shown().paragraph;
    if (text_.empty() && marked_.empty())
        paragraph.spans.front().text = placeholder_;
    const Size size = measureAttributedText(paragraph, wrapWidth());
    const double lineHeight = caretRectInText(paragraph, 0, 0).height();
    return {size.width, std::max(size.height, lineHeight)};
}

void TextInputView::scrollToCaret()
{
    const Rect box = textBox();
    const Point before = scroll_;
    scroll_ = {};
    const Rect caret = caretRect();
    if (multiline_) {
        const double overflow = caret.maxY() - box.maxY();
        scroll_.y = std::max(0.0, overflow);
    } else {
        const double overflow = caret.maxX() + caretWidth - box.maxX();
        scroll_.x = std::max(0.0, overflow);
    }
    if (scroll_ != before)
        setNeedsDisplay();
}

// Editing.

void TextInputView::changed(bool textChanged)
{
    scrollToCaret();
    setNeedsDisplay();
    if (textChanged && onTextChange)
        onTextChange();
    if (onSelectionChange)
        onSelectionChange();
}

void TextInputView::replaceSelection(const std::string& replacement)
{
    const Selection range = selection();
    std::string insert = validated(replacement);
    if (!multiline_)
        std::replace(insert.begin(), insert.end(), '\n', ' ');
    if (maxLength_) {
        const std::size_t kept = utf8::utf16Length(text_) - utf8::utf16Length(std::string_view(text_).substr(range.start, range.end - range.start));
        const std::size_t room = *maxLength_ > kept ? *maxLength_ - kept : 0;
        insert.resize(utf8::offsetOfUtf16(insert, room));
    }
    if (insert.empty() && range.start == range.end)
        return;
    text_.replace(range.start, range.end - range.start, insert);
    anchor_ = caret_ = range.start + insert.size();
    changed(true);
}

void TextInputView::insertText(const std::string& text)
{
    if (!editable_)
        return;
    marked_.clear();
    if (onKeyPress)
        onKeyPress(text == "\n" ? "Enter" : text);
    replaceSelection(text);
}

void TextInputView::setMarkedText(const std::string& text, std::size_t cursor)
{
    if (!editable_)
        return;
    if (!marked_.empty() || !text.empty()) {
        // A composition replaces the selection as it starts.
        if (marked_.empty() && anchor_ != caret_)
            replaceSelection("");
        marked_ = validated(text);
        markedCursor_ = utf8::boundaryAtOrBefore(marked_, cursor);
        scrollToCaret();
        setNeedsDisplay();
    }
}

void TextInputView::moveCaret(std::size_t offset, bool extend)
{
    caret_ = offset;
    if (!extend)
        anchor_ = offset;
    changed(false);
}

std::size_t TextInputView::lineEdge(bool end) const
{
    if (!multiline_)
        return end ? text_.size() : 0;
    const Rect caret = caretInText(caret_);
    const Point edge{end ? 1e6 : -1e6, caret.midY()};
    return textOffset(textOffsetAt(shown().paragraph, wrapWidth(), edge));
}

std::size_t TextInputView::lineAbove(bool below) const
{
    const Rect caret = caretInText(caret_);
    const Point target{caret.minX(), below ? caret.maxY() + caret.height() / 2 : caret.minY() - caret.height() / 2};
    if (target.y < 0)
        return 0;
    return textOffset(textOffsetAt(shown().paragraph, wrapWidth(), target));
}

bool TextInputView::editKey(const KeyPress& press)
{
    if (!marked_.empty())
        return false;  // the input method's, while it composes
    const Selection range = selection();
    switch (press.key) {
    case Key::backspace:
        if (!editable_)
            return false;
        if (onKeyPress)
            onKeyPress("Backspace");
        if (range.start == range.end)
            anchor_ = utf8::previous(text_, caret_);
        replaceSelection("");
        return true;
    case Key::deleteForward:
        if (!editable_)
            return false;
        if (range.start == range.end)
            anchor_ = utf8::next(text_, caret_);
        replaceSelection("");
        return true;
    case Key::left:
        moveCaret(range.start != range.end && !press.shift ? range.start : utf8::previous(text_, caret_), press.shift);
        return true;
    case Key::right:
        moveCaret(range.start != range.end && !press.shift ? range.end : utf8::next(text_, caret_), press.shift);
        return true;
    case Key::home:
        moveCaret(press.control ? 0 : lineEdge(false), press.shift);
        return true;
    case Key::end:
        moveCaret(press.control ? text_.size() : lineEdge(true), press.shift);
        return true;
    case Key::up:
    case Key::down:
        if (!multiline_)
            return false;
        moveCaret(lineAbove(press.key == Key::down), press.shift);
        return true;
    case Key::enter:
        if (!editable_)
            return false;
        if (onReturn && onReturn())
            return true;
        if (!multiline_)
            return true;
        insertText("\n");
        return true;
    case Key::other:
        return press.control && shortcut(press.character);
    default:
        return false;
    }
}

bool TextInputView::shortcut(char32_t character)
{
    const Selection range = selection();
    const std::string selected = text_.substr(range.start, range.end - range.start);
    switch (character) {
    case U'a':
        anchor_ = 0;
        moveCaret(text_.size(), true);
        return true;
    case U'c':
    case U'x':
        // A secret stays where it is.
        if (secure_ || selected.empty())
            return true;
        Pasteboard::generalPasteboard()->setString(selected);
        if (character == U'x' && editable_)
            replaceSelection("");
        return true;
    case U'v':
        if (!editable_)
            return true;
        Pasteboard::generalPasteboard()->readString([weak = std::weak_ptr(std::static_pointer_cast<TextInputView>(shared_from_this()))](
                                                        std::optional<std::string> text) {
            if (auto self = weak.lock(); self && text && self->isFirstResponder())
                self->insertText(*text);
        });
        return true;
    default:
        return false;
    }
}

void TextInputView::touchesBegan(const Touch& touch)
{
    if (!editable_)
        return;
    becomeFirstResponder();
    const Point origin = textOrigin();
    const Point at = touch.locationIn(this);
    const std::size_t offset = textOffset(textOffsetAt(shown().paragraph, wrapWidth(), {at.x - origin.x, at.y - origin.y}));
    moveCaret(offset, false);
}

void TextInputView::touchesMoved(const Touch& touch)
{
    if (!editable_ || !isFirstResponder())
        return;
    const Point origin = textOrigin();
    const Point at = touch.locationIn(this);
    moveCaret(textOffset(textOffsetAt(shown().paragraph, wrapWidth(), {at.x - origin.x, at.y - origin.y})), true);
}

void TextInputView::didBecomeFirstResponder()
{
    setNeedsDisplay();
    if (onEditingChange)
        onEditingChange(true);
}

void TextInputView::didResignFirstResponder()
{
    marked_.clear();
    setNeedsDisplay();
    if (onEditingChange)
        onEditingChange(false);
}

void TextInputView::draw(Painter& painter) const
{
    const Point origin = textOrigin();
    const Shown what = shown();
    const double width = multiline_ ? wrapWidth() : 1e6;
    if (text_.empty() && marked_.empty()) {
        if (!placeholder_.empty()) {
            AttributedText placeholder = what.paragraph;
            placeholder.spans.front().text = placeholder_;
            placeholder.spans.front().color = placeholderColor_;
            painter.drawAttributedText(placeholder, {origin.x, origin.y, width, textBox().height()});
        }
    } else {
        const Selection range = selection();
        if (range.start != range.end && isFirstResponder()) {
            const Rect first = caretInText(range.start), last = caretInText(range.end);
            const double right = multiline_ ? wrapWidth() : last.minX();
            if (first.minY() == last.minY()) {
                painter.fillRect({origin.x + first.minX(), origin.y + first.minY(), last.minX() - first.minX(), first.height()},
                                 selectionColor_);
            } else {
                painter.fillRect({origin.x + first.minX(), origin.y + first.minY(), right - first.minX(), first.height()},
                                 selectionColor_);
                painter.fillRect({origin.x, origin.y + first.maxY(), right, last.minY() - first.maxY()}, selectionColor_);
                painter.fillRect({origin.x, origin.y + last.minY(), last.minX(), last.height()}, selectionColor_);
            }
        }
        AttributedText paragraph = what.paragraph;
        if (!marked_.empty()) {
            // The composition underlined, in a span of its own.
            const std::size_t start = displayOffset(selection().start);
            const std::size_t length = secure_ ? utf8::utf16Length(marked_) * dot.size() : marked_.size();
            AttributedText::Span before = paragraph.spans.front(), composing = before, after = before;
            before.text = what.display.substr(0, start);
            composing.text = what.display.substr(start, length);
            composing.underline = true;
            after.text = what.display.substr(start + length);
            paragraph.spans = {before, composing, after};
        }
        painter.drawAttributedText(paragraph, {origin.x, origin.y, width, std::max(textBox().height(), contentSize().height)});
    }
    if (isFirstResponder() && !caretHidden_ && editable_ && anchor_ == caret_) {
        const Rect caret = caretRect();
        painter.fillRect({caret.minX(), caret.minY(), caretWidth, caret.height()}, caretColor_);
    }
}

}  // namespace kit
