#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/Timer.h"
#include "platform/ui/Control.h"

namespace kit {

// The phone's on/off switch: a rounded track and a round thumb, drawn 51 × 31 points at the top left
// of its bounds whatever their size, as on the phone. A tap flips it; a thumb dragged sideways follows
// the finger, and the switch lands on the side it is let go on. Either way the thumb glides there on the
// main queue's clock and, when the value changed, the switch sends valueChanged; setOn sends nothing.
// Main thread only; made through create().
class Switch : public Control {
public:
    static std::shared_ptr<Switch> create(const Rect& frame = {});
    ~Switch() override;

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    // The track when on, the track when off, and the thumb; none: the phone's own colours.
    std::optional<Color> onTintColor() const { return onTint_; }
    void setOnTintColor(std::optional<Color> color);
    std::optional<Color> tintColor() const { return offTint_; }
    void setTintColor(std::optional<Color> color);
    std::optional<Color> thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(std::optional<Color> color);
    // Where the thumb is drawn: 0 at the off end, 1 at the on end.
    double thumbPosition() const { return position_; }

    Size intrinsicContentSize() const override { return size; }
    Size sizeThatFits(const Size&) const override { return size; }
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    void draw(Painter& painter) const override;

    static constexpr Size size{51, 31};
    static constexpr double animationDuration = 0.2;
    static constexpr Color defaultOnTintColor{0.204, 0.78, 0.349, 1};
    static constexpr Color defaultTintColor{0.914, 0.914, 0.922, 1};
    static constexpr Color defaultThumbTintColor{1, 1, 1, 1};

protected:
    Switch() = default;

private:
    // How far the thumb moves from one end to the other.
    static double travel();
    void glideTo(double position);

    bool on_ = false;
    double position_ = 0;
    std::optional<Color> onTint_;
    std::optional<Color> offTint_;
    std::optional<Color> thumbTint_;
    // The touch under way: where it began, where the thumb was then, and whether it drags the thumb.
    bool pressed_ = false;
    bool dragging_ = false;
    double touchStartX_ = 0;
    double positionAtStart_ = 0;
    Timer glide_;
};

}  // namespace kit
