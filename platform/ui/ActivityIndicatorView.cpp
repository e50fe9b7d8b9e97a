#include "platform/ui/ActivityIndicatorView.h"

#include <cmath>
#include <numbers>

#include "platform/foundation/MainQueue.h"
#include "platform/ui/Painter.h"

namespace kit {

std::shared_ptr<ActivityIndicatorView> ActivityIndicatorView::create(const Rect& frame)
{
    std::shared_ptr<ActivityIndicatorView> view(new ActivityIndicatorView);
    view->initWithFrame(frame);
    view->setUserInteractionEnabled(false);
    view->setHidden(true);
    return view;
}

ActivityIndicatorView::~ActivityIndicatorView()
{
    ticker_.cancel();
}

void ActivityIndicatorView::startAnimating()
{
    animating_ = true;
    update();
}

void ActivityIndicatorView::stopAnimating()
{
    animating_ = false;
    update();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    hidesWhenStopped_ = hides;
    update();
}

void ActivityIndicatorView::setColor(Color color)
{
    color_ = color;
    setNeedsDisplay();
}

void ActivityIndicatorView::didMoveToWindow()
{
    update();
}

void ActivityIndicatorView::update()
{
    setHidden(!animating_ && hidesWhenStopped_);
    if (!animating_ || !window()) {
        ticker_.cancel();
        return;
    }
    if (ticker_.isValid())
        return;
    std::weak_ptr<View> weak = weak_from_this();
    ticker_ = MainQueue::every(stepInterval, [weak] {
        if (auto self = std::static_pointer_cast<ActivityIndicatorView>(weak.lock())) {
            self->step_ = (self->step_ + 1) % lines;
            self->setNeedsDisplay();
        }
    });
}

void ActivityIndicatorView::draw(Painter& painter) const
{
    const double side = std::min(bounds().width(), bounds().height());
    drawSpinner(painter, {(bounds().width() - side) / 2, (bounds().height() - side) / 2, side, side}, color_, step_);
}

void ActivityIndicatorView::drawSpinner(Painter& painter, const Rect& area, const Color& color, int step)
{
    // Each line is a row of dots from halfway out to the edge; the ones behind the brightest fade.
    const double dot = std::max(1.5, area.width() / 12);
    const Point center{area.midX(), area.midY()};
    const double inner = area.width() * 0.25;
    const double outer = area.width() * 0.5 - dot / 2;
    for (int line = 0; line < lines; ++line) {
        const double angle = 2 * std::numbers::pi * line / lines - std::numbers::pi / 2;
        const int age = (step - line + lines) % lines;
        const Color shade = color.withAlpha(color.alpha * (1 - 0.75 * age / (lines - 1)));
        for (double r = inner; r <= outer; r += dot / 2) {
            const Point at{center.x + r * std::cos(angle), center.y + r * std::sin(angle)};
            painter.fillEllipse({at.x - dot / 2, at.y - dot / 2, dot, dot}, shade);
        }
    }
}

}  // namespace kit
