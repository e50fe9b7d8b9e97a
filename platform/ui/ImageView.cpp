/*
 * A view that holds one shared image, which may be null, and paints it where its content mode
 * places it. Setting an image asks for a redraw and leaves the frame alone.
 */
#include "platform/ui/ImageView.h"

#include "platform/ui/Painter.h"

namespace kit {

std::shared_ptr<ImageView> ImageView::create(const Rect& frame)
{
    std::shared_ptr<ImageView> view(new ImageView);
    view->initWithFrame(frame);
    return view;
}

std::shared_ptr<ImageView> ImageView::create(ImagePtr image)
{
    // The size is read before the image is moved into setImage below.
    auto view = create(image ? Rect({0, 0}, image->size()) : Rect{});
    view->setImage(std::move(image));
    return view;
}

void ImageView::initWithFrame(const Rect& frame)
{
    View::initWithFrame(frame);
    setUserInteractionEnabled(false);
}

void ImageView::setImage(ImagePtr image)
{
    image_ = std::move(image);
    setNeedsDisplay();
}

Size ImageView::intrinsicContentSize() const
{
    // Without an image both sides are -1, which cannot be mistaken for a real size.
    return image_ ? image_->size() : Size{-1, -1};
}

void ImageView::draw(Painter& painter) const
{
    if (image_)
        painter.drawImage(*image_, placeContent(contentMode(), image_->size(), bounds()));
}

}  // namespace kit
