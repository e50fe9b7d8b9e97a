/*
 * Draws a bar from two values: progress_, the clamped target, and drawn_, the fraction on screen.
 * An unanimated change sets both at once, while an animated one lets a main-queue timer carry
 * drawn_ to the target.
 */
#include "platform/ui/ProgressView.h"

#include <algorithm>

#include "platform/foundation/MainQueue.h"
#include "platform/ui/Painter.h"

namespace kit {

std::shared_ptr<ProgressView> ProgressView::create(const Rect& frame)
{
    std::shared_ptr<ProgressView> view(new ProgressView);
    view->initWithFrame(frame);
    return view;
}

void ProgressView::setProgress(double progress, bool animated)
{
    progress_ = std::clamp(progress, 0.0, 1.0);
    // An old glide left running would overwrite drawn_ on its next tick.
    glide_.cancel();
    if (!animated) {
        drawn_ = progress_;
        setNeedsDisplay();
        return;
    }
    // Starting from the drawn value avoids a jump when a glide is interrupted.
    const double from = drawn_;
    const double to = progress_;
    const double start = MainQueue::now();
    std::weak_ptr<View> weak = weak_from_this();
    glide_ = MainQueue::every(1.0 / 60, [weak, from, to, start] {
        auto self = std::static_pointer_cast<ProgressView>(weak.lock());
        if (!self)
            return;
        // From 0.2 to 0.6, 0.125 seconds gives p = 0.5 and draws 0.4; the clamp stops late ticks
        // overshooting.
        const double p = std::clamp((MainQueue::now() - start) / animationDuration, 0.0, 1.0);
        self->drawn_ = from + (to - from) * p;
        self->setNeedsDisplay();
        if (p >= 1)
            self->glide_.cancel();
    });
}

void ProgressView::setProgressTintColor(Color color)
{
    progressColor_ = color;
    setNeedsDisplay();
}

void ProgressView::setTrackTintColor(Color color)
{
    trackColor_ = color;
    setNeedsDisplay();
}

void ProgressView::draw(Painter& painter) const
{
    const Rect b = bounds();
    painter.fillRect(b, trackColor_);
    painter.fillRect({b.minX(), b.minY(), b.width() * drawn_, b.height()}, progressColor_);
}

}  // namespace kit
