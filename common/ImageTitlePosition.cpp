/*
 * Places a button's image and title by shifting them with edge insets. imageTitleInsets is pure
 * arithmetic on two sizes; setImagePosition measures the button's own image and title, feeds it
 * and writes the three results. setWithImage uses formulas of its own and sets the image and title
 * it is given. The offsets start from an image on the left with the title directly to its right,
 * and a pair such as left +d, right -d moves a part by d without resizing it.
 */
#include "common/ImageTitlePosition.h"

#include <algorithm>

#include "platform/ui/TextMeasure.h"

std::optional<ImageTitleInsets> imageTitleInsets(long position, double s, const kit::Size& image, const kit::Size& title)
{
    const double iw = image.width, ih = image.height;
    const double tw = title.width, th = title.height;
    // This simplifies to half the title's width, the distance from the image's centre to the
    // centre of the pair; titleOffsetX likewise comes to half the image's width.
    const double imageOffsetX = (iw + tw) / 2 - iw / 2;
    const double imageOffsetY = ih / 2 + s / 2;
    const double titleOffsetX = (iw + tw / 2) - (iw + tw) / 2;
    const double titleOffsetY = th / 2 + s / 2;
    // Stacking saves the smaller width and adds the smaller height plus the spacing. A 20 by 20
    // image over a 40 by 10 title with spacing 4 gives 20 and 14: the 60 by 20 content becomes 40
    // by 34.
    const double changedWidth = tw + iw - std::max(tw, iw);
    const double changedHeight = th + ih + s - std::max(th, ih);

    switch (position) {
    case ImagePositionLeft:
        return ImageTitleInsets{{0, -s / 2, 0, s / 2}, {0, s / 2, 0, -s / 2}, {0, s / 2, 0, s / 2}};
    case ImagePositionRight:
        // With a 20-wide image, a 40-wide title and spacing 4, the image moves right by 42 and the
        // title left by 22, which leaves a gap of 4.
        return ImageTitleInsets{{0, tw + s / 2, 0, -(tw + s / 2)}, {0, -(iw + s / 2), 0, iw + s / 2}, {0, s / 2, 0, s / 2}};
    case ImagePositionTop:
        return ImageTitleInsets{{-imageOffsetY, imageOffsetX, imageOffsetY, -imageOffsetX},
                                {titleOffsetY, -titleOffsetX, -titleOffsetY, titleOffsetX},
                                {imageOffsetY, -changedWidth / 2, changedHeight - imageOffsetY, -changedWidth / 2}};
    case ImagePositionBottom:
        return ImageTitleInsets{{imageOffsetY, imageOffsetX, -imageOffsetY, -imageOffsetX},
                                {-titleOffsetY, -titleOffsetX, titleOffsetY, titleOffsetX},
                                {changedHeight - imageOffsetY, -changedWidth / 2, imageOffsetY, -changedWidth / 2}};
    default: return std::nullopt;
    }
}

void setImagePosition(kit::Button& button, long position, double spacing)
{
    const auto image = button.currentImage();
    const auto title = button.currentTitle();
    if (!image || !title)
        return;
    // Runs before the position is checked, so an unknown position still rewrites the title and
    // image but leaves the insets alone.
    button.setTitle(title, kit::ControlStateNormal);
    button.setImage(image, kit::ControlStateNormal);

    const auto shown = button.imageView()->image();
    const kit::Size imageSize = shown ? shown->size() : kit::Size{};
    const auto label = button.titleLabel();
    const kit::Size titleSize = kit::measureText(label->text().value_or(""), *label->font());

    const auto insets = imageTitleInsets(position, spacing, imageSize, titleSize);
    if (!insets)
        return;
    button.setImageEdgeInsets(insets->image);
    button.setTitleEdgeInsets(insets->title);
    button.setContentEdgeInsets(insets->content);
}

void setWithImage(kit::Button& button, const kit::ImagePtr& image, const std::string& title, long titlePosition,
                  double s, unsigned state)
{
    button.imageView()->setContentMode(kit::ContentMode::center);
    button.setImage(image, state);
    const kit::Rect imageRect = button.imageRectForContentRect(button.frame());
    const double rw = imageRect.width(), rh = imageRect.height();
    const kit::Size titleSize = kit::measureText(title, *button.titleLabel()->font());
    const double tw = titleSize.width, th = titleSize.height;

    // Both start at zero and are written whatever the case, so an unknown position clears title
    // and image insets set earlier.
    kit::EdgeInsets titleInsets;
    kit::EdgeInsets imageInsets;
    switch (titlePosition) {
    case static_cast<long>(kit::ContentMode::top):
        titleInsets = {-(rh + th + s), -rw, 0, 0};
        imageInsets = {0, 0, 0, -tw};
        break;
    case static_cast<long>(kit::ContentMode::bottom):
        titleInsets = {rh + s, -rw, 0, 0};
        imageInsets = {0, 0, th, -tw / 2};
        break;
    case static_cast<long>(kit::ContentMode::left):
        titleInsets = {0, -2 * rw, 0, 0};
        imageInsets = {0, 0, 0, -(2 * tw + s)};
        break;
    case static_cast<long>(kit::ContentMode::right):
        titleInsets = {0, 0, 0, -s};
        break;
    default: break;
    }
    button.setTitleEdgeInsets(titleInsets);
    button.setImageEdgeInsets(imageInsets);
    button.titleLabel()->setContentMode(kit::ContentMode::center);
    button.setTitle(title, state);
}
