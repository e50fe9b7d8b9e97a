#pragma once

#include <memory>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace kit {

// Shows a picture placed by its content mode (scale to fill unless set). Does not take touches.
class ImageView : public View {
public:
    static std::shared_ptr<ImageView> create(const Rect& frame = {});
    // Sized to the image, at the origin.
    static std::shared_ptr<ImageView> create(ImagePtr image);

    const ImagePtr& image() const { return image_; }
    void setImage(ImagePtr image);

    Size intrinsicContentSize() const override;
    void draw(Painter& painter) const override;

protected:
    ImageView() = default;
    void initWithFrame(const Rect& frame);

private:
    ImagePtr image_;
};

}  // namespace kit
