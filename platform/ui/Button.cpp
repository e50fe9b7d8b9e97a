/*
 * Keeps a title, title colour, image and background image per control state and shows those that
 * match the present state. The title, colour and image setters store a value and call
 * refreshContent, which copies the current values into the label and image view and asks for
 * layout; a state change takes the same path. Layout measures both parts and centres them as one
 * row, while draw paints the background over the whole bounds.
 */
#include "platform/ui/Button.h"

#include <algorithm>

#include "platform/ui/Painter.h"

namespace kit {
namespace {

// Moves the rectangle without resizing it: left 10 and right 0 give (10 - 0) / 2, a shift of 5 to
// the right, and equal opposite insets give none.
Rect shiftedBy(const Rect& rect, const EdgeInsets& insets)
{
    return rect.offsetBy((insets.left - insets.right) / 2, (insets.top - insets.bottom) / 2);
}

}  // namespace

std::shared_ptr<Button> Button::create(const Rect& frame)
{
    std::shared_ptr<Button> button(new Button);
    button->initWithFrame(frame);
    return button;
}

void Button::initWithFrame(const Rect& frame)
{
    Control::initWithFrame(frame);
    imageView_ = ImageView::create();
    imageView_->setContentMode(ContentMode::scaleToFill);
    titleLabel_ = Label::create();
    titleLabel_->setTextAlignment(TextAlignment::center);
    titleLabel_->setFont(Font::systemFont(15));
    titleLabel_->setTextColor(Color::white());
    addSubview(imageView_);
    addSubview(titleLabel_);
    refreshContent();
}

// Highlighted with selected, 1 | 4 = 5, tries 5, then 4, then 0; highlighted with disabled, 3,
// tries 3 and then 0, without looking at 1 or 2.
template <typename T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& values, unsigned state)
{
    if (auto exact = values.find(state); exact != values.end())
        return exact->second;
    // Combined states fall back on selected, then on normal.
    if (state & ControlStateSelected) {
        if (auto selected = values.find(ControlStateSelected); selected != values.end())
            return selected->second;
    }
    if (auto normal = values.find(ControlStateNormal); normal != values.end())
        return normal->second;
    return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, unsigned state)
{
    // No title erases the entry, so the state falls back again; an empty title is stored and hides
    // the fallback.
    if (title)
        titles_[state] = std::move(*title);
    else
        titles_.erase(state);
    refreshContent();
}

std::optional<std::string> Button::titleForState(unsigned state) const
{
    return lookup(titles_, state);
}

void Button::setTitleColor(std::optional<Color> color, unsigned state)
{
    if (color)
        titleColors_[state] = *color;
    else
        titleColors_.erase(state);
    refreshContent();
}

std::optional<Color> Button::titleColorForState(unsigned state) const
{
    return lookup(titleColors_, state);
}

void Button::setImage(ImagePtr image, unsigned state)
{
    if (image)
        images_[state] = std::move(image);
    else
        images_.erase(state);
    refreshContent();
}

ImagePtr Button::imageForState(unsigned state) const
{
    return lookup(images_, state).value_or(nullptr);
}

void Button::setBackgroundImage(ImagePtr image, unsigned state)
{
    if (image)
        backgroundImages_[state] = std::move(image);
    else
        backgroundImages_.erase(state);
    // The background takes no part in layout, so a redraw is enough.
    setNeedsDisplay();
}

ImagePtr Button::backgroundImageForState(unsigned state) const
{
    return lookup(backgroundImages_, state).value_or(nullptr);
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets)
{
    titleInsets_ = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets)
{
    imageInsets_ = insets;
    setNeedsLayout();
}

void Button::setContentEdgeInsets(const EdgeInsets& insets)
{
    contentInsets_ = insets;
    setNeedsLayout();
}

void Button::stateDidChange()
{
    refreshContent();
}

void Button::refreshContent()
{
    // The label is made after the image view, so once it exists both do; before that there is
    // nothing to update.
    if (!titleLabel_)
        return;
    titleLabel_->setText(currentTitle());
    titleLabel_->setTextColor(currentTitleColor().value_or(Color::white()));
    imageView_->setImage(currentImage());
    setNeedsLayout();
    setNeedsDisplay();
}

Rect Button::contentRectForBounds(const Rect& bounds) const
{
    return bounds.inset(contentInsets_);
}

Size Button::titleSize() const
{
    const auto title = currentTitle();
    if (!title || title->empty())
        return {0, 0};
    // Measures the label's own text, so refreshContent must have copied the current title into it
    // first.
    return titleLabel_->sizeThatFits({0, 0});
}

// An image larger than the content rectangle is scaled down to fit it, keeping its shape.
Size Button::imageSize(const Rect& contentRect) const
{
    const auto image = currentImage();
    if (!image)
        return {0, 0};
    Size size = image->size();
    // A 200 by 100 image in a 100 by 80 rectangle gets min(0.5, 0.8) = 0.5 and becomes 100 by 50.
    // Smaller images are not enlarged, and an empty rectangle leaves the natural size.
    if (contentRect.width() > 0 && contentRect.height() > 0
        && (size.width > contentRect.width() || size.height > contentRect.height())) {
        const double s = std::min(contentRect.width() / size.width, contentRect.height() / size.height);
        size = {size.width * s, size.height * s};
    }
    return size;
}

Rect Button::imageRectForContentRect(const Rect& contentRect) const
{
    const Size image = imageSize(contentRect);
    const Size title = titleSize();
    // The image takes its width first and the title gets the rest. In a rectangle from 0 to 100,
    // image 30 and title 90 give titleWidth 70 and start 0; a title of 40 gives start 15.
    const double titleWidth = std::min(title.width, std::max(0.0, contentRect.width() - image.width));
    const double start = contentRect.midX() - (image.width + titleWidth) / 2;
    return shiftedBy({start, contentRect.midY() - image.height / 2, image.width, image.height}, imageInsets_);
}

Rect Button::titleRectForContentRect(const Rect& contentRect) const
{
    const Size image = imageSize(contentRect);
    const Size title = titleSize();
    const double titleWidth = std::min(title.width, std::max(0.0, contentRect.width() - image.width));
    // Has to match the start in imageRectForContentRect, or the two parts overlap or drift apart.
    const double start = contentRect.midX() - (image.width + titleWidth) / 2;
    return shiftedBy({start + image.width, contentRect.midY() - title.height / 2, titleWidth, title.height}, titleInsets_);
}

void Button::layoutSubviews()
{
    Control::layoutSubviews();
    const Rect content = contentRectForBounds(bounds());
    imageView_->setFrame(imageRectForContentRect(content));
    titleLabel_->setFrame(titleRectForContentRect(content));
}

Size Button::intrinsicContentSize() const
{
    // Uses the image's natural size, and leaves out the title and image insets because they only
    // shift.
    const Size image = currentImage() ? currentImage()->size() : Size{0, 0};
    const Size title = titleSize();
    return {image.width + title.width + contentInsets_.left + contentInsets_.right,
            std::max(image.height, title.height) + contentInsets_.top + contentInsets_.bottom};
}

void Button::draw(Painter& painter) const
{
    if (auto background = currentBackgroundImage())
        painter.drawImage(*background, bounds());
}

}  // namespace kit
