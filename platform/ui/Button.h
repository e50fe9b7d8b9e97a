#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace kit {

// The phone's custom-type button: titles, title colours, images and background images per state
// (a state without its own falls back on the normal state's), and image, title and content edge
// insets. Image and title sit side by side, centred in the content rectangle; each inset moves its
// part by half the difference of its opposite sides, as on the phone.
class Button : public Control {
public:
    static std::shared_ptr<Button> create(const Rect& frame = {});

    void setTitle(std::optional<std::string> title, unsigned state);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(std::optional<Color> color, unsigned state);
    std::optional<Color> titleColorForState(unsigned state) const;
    void setImage(ImagePtr image, unsigned state);
    ImagePtr imageForState(unsigned state) const;
    void setBackgroundImage(ImagePtr image, unsigned state);
    ImagePtr backgroundImageForState(unsigned state) const;

    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    std::optional<Color> currentTitleColor() const { return titleColorForState(state()); }
    ImagePtr currentImage() const { return imageForState(state()); }
    ImagePtr currentBackgroundImage() const { return backgroundImageForState(state()); }

    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(const EdgeInsets& insets);
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(const EdgeInsets& insets);
    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(const EdgeInsets& insets);

    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<ImageView> imageView() const { return imageView_; }

    Rect contentRectForBounds(const Rect& bounds) const;
    Rect imageRectForContentRect(const Rect& contentRect) const;
    Rect titleRectForContentRect(const Rect& contentRect) const;

    void layoutSubviews() override;
    Size intrinsicContentSize() const override;
    void draw(Painter& painter) const override;

protected:
    Button() = default;
    void initWithFrame(const Rect& frame);
    void stateDidChange() override;

private:
    template <typename T>
    static std::optional<T> lookup(const std::map<unsigned, T>& values, unsigned state);
    void refreshContent();
    Size titleSize() const;
    Size imageSize(const Rect& contentRect) const;

    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, ImagePtr> images_;
    std::map<unsigned, ImagePtr> backgroundImages_;
    EdgeInsets titleInsets_;
    EdgeInsets imageInsets_;
    EdgeInsets contentInsets_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
};

}  // namespace kit
