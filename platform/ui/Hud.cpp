#include "platform/ui/Hud.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/layout/ConstraintMaker.h"

namespace kit {

std::shared_ptr<Hud> Hud::showHUDAddedTo(const std::shared_ptr<View>& view, bool animated)
{
    // The constructor is protected, so make_shared could not call it.
    std::shared_ptr<Hud> hud(new Hud);
    if (!view) {
        log::warn("hud: asked to show over no view; the overlay is not shown");
        hud->initWithFrame({});
        return hud;
    }
    hud->initWithFrame(view->bounds());
    view->addSubview(hud);
    // Must follow addSubview(), since the constraints refer to the superview.
    hud->makeConstraints([](ConstraintMaker& make) { make.edges().equalToSuperview(); });
    hud->showAnimated(animated);
    return hud;
}

std::shared_ptr<Hud> Hud::forView(const std::shared_ptr<View>& view)
{
    if (!view)
        return nullptr;
    const auto& subviews = view->subviews();
    // Searched from the back, where the most recently added subviews are. Overlays already fading
    // out are passed over, so a repeated hide reaches the next one beneath.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        auto hud = std::dynamic_pointer_cast<Hud>(*it);
        if (hud && !hud->hasFinished())
            return hud;
    }
    return nullptr;
}

bool Hud::hideHUDForView(const std::shared_ptr<View>& view, bool animated)
{
    auto hud = forView(view);
    if (!hud)
        return false;
    // Set before hiding, because an unanimated hide reads it in finish() before returning.
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hideAnimated(animated);
    return true;
}

Hud::~Hud()
{
    hideTimer_.cancel();
    spinnerTimer_.cancel();
}

void Hud::setMode(HudMode mode)
{
    // The enum is backed by long, so a cast can deliver a value that is neither mode; the current
    // one then stays.
    if (mode != HudModeText && mode != HudModeIndeterminate) {
        log::warn("hud: unknown mode {}; keeping {}", static_cast<long>(mode), static_cast<long>(mode_));
        return;
    }
    mode_ = mode;
    updateSpinner();
    setNeedsDisplay();
}

ObserverSlot<const std::string&>& Hud::toasts()
{
    static ObserverSlot<const std::string&> slot;
    return slot;
}

void Hud::setLabelText(std::string text)
{
    // Only text set while already in text mode counts as a toast. New overlays start
    // indeterminate, so call setMode(HudModeText) before setLabelText() if observers are to hear
    // of it. They are told before the move below empties text, while labelText() still returns the
    // old label.
    if (mode_ == HudModeText)
        toasts().notify(text);
    labelText_ = std::move(text);
    setNeedsDisplay();
}

void Hud::setLabelFont(FontPtr font)
{
    // labelFont_ is never null, which layout() and draw() rely on when they dereference it.
    labelFont_ = font ? std::move(font) : Font::systemFont(16);
    setNeedsDisplay();
}

void Hud::setLabelColor(Color color)
{
    labelColor_ = color;
    setNeedsDisplay();
}

void Hud::setBezelStyle(HudBackgroundStyle style)
{
    bezelStyle_ = style;
    setNeedsDisplay();
}

void Hud::setBezelColor(Color color)
{
    bezelColor_ = color;
    setNeedsDisplay();
}

void Hud::setBezelBackgroundColor(std::optional<Color> color)
{
    bezelBackgroundColor_ = color;
    setNeedsDisplay();
}

void Hud::setOffset(Point offset)
{
    offset_ = offset;
    setNeedsDisplay();
}

// Showing and hiding.

void Hud::showAnimated(bool animated)
{
    // A delayed hide left from an earlier showing would otherwise close this one.
    hideTimer_.cancel();
    finished_ = false;
    showing_ = true;
    updateSpinner();
    if (!animated) {
        setAlpha(1);
        return;
    }
    setAlpha(0);
    View::animate(animationDuration, [this] { setAlpha(1); });
}

void Hud::hideAnimated(bool animated)
{
    hideTimer_.cancel();
    // A hide under way is not restarted or cut short, even by an unanimated call.
    if (finished_)
        return;
    finished_ = true;
    if (!animated) {
        setAlpha(0);
        finish();
        return;
    }
    // The completion holds the overlay weakly, so a fade does not keep it alive after its view has
    // let it go.
    std::weak_ptr<View> weak = weak_from_this();
    View::animate(
        animationDuration, [this] { setAlpha(0); },
        [weak](bool) {
            auto self = std::static_pointer_cast<Hud>(weak.lock());
            // Shown again meanwhile: that showing wins.
            if (self && self->finished_)
                self->finish();
        });
}

void Hud::hideAnimated(bool animated, double delay)
{
    hideTimer_.cancel();
    std::weak_ptr<View> weak = weak_from_this();
    // A negative delay counts as zero. Until the timer fires finished_ stays false, so forView()
    // still finds the overlay.
    hideTimer_ = MainQueue::after(std::max(delay, 0.0), [weak, animated] {
        if (auto self = std::static_pointer_cast<Hud>(weak.lock()))
            self->hideAnimated(animated);
    });
}

void Hud::finish()
{
    // hideAnimated() leaves the spinner timer alone, so the lines keep turning during the fade and
    // stop here.
    showing_ = false;
    updateSpinner();
    if (removeFromSuperViewOnHide_)
        removeFromSuperview();
}

void Hud::updateSpinner()
{
    const bool spinning = showing_ && !finished_ && mode_ == HudModeIndeterminate;
    if (!spinning) {
        spinnerTimer_.cancel();
        return;
    }
    if (spinnerTimer_.isValid())
        return;
    std::weak_ptr<View> weak = weak_from_this();
    spinnerTimer_ = MainQueue::every(spinnerInterval, [weak] {
        if (auto self = std::static_pointer_cast<Hud>(weak.lock())) {
            self->spinnerStep_ = (self->spinnerStep_ + 1) % ActivityIndicatorView::lines;
            self->setNeedsDisplay();
        }
    });
}

// Geometry and drawing.

Hud::Layout Hud::layout() const
{
    const Rect area = bounds();
    // The box keeps a margin to the view's sides: a width of 375 allows a box of 335 and text of
    // 295. The lower bound of 40 keeps the text width from going negative in a very narrow view.
    const double maxBoxWidth = std::max(area.width() - 2 * margin, 2 * margin);
    const bool spinner = mode_ == HudModeIndeterminate;
    const Size text = labelText_.empty() ? Size{0, 0} : measureText(labelText_, *labelFont_, maxBoxWidth - 2 * margin, 0);

    double contentWidth = text.width;
    double contentHeight = text.height;
    if (spinner) {
        contentWidth = std::max(contentWidth, spinnerSize);
        // The gap is added only when there is text. Text 20 high gives 37 + 4 + 20 = 61, and the
        // margins make the box 101 high; without text it is 77.
        contentHeight += spinnerSize + (text.height > 0 ? spacing : 0);
    }
    const double width = std::min(contentWidth + 2 * margin, maxBoxWidth);
    const double height = contentHeight + 2 * margin;
    const Point center{area.midX() + offset_.x, area.midY() + offset_.y};

    Layout result;
    result.box = {center.x - width / 2, center.y - height / 2, width, height};
    double y = result.box.minY() + margin;
    if (spinner) {
        result.spinner = {center.x - spinnerSize / 2, y, spinnerSize, spinnerSize};
        y += spinnerSize + spacing;
    }
    result.label = {result.box.minX() + margin, y, width - 2 * margin, text.height};
    return result;
}

Rect Hud::bezelFrame() const
{
    return layout().box;
}

bool Hud::pointInside(const Point& point) const
{
    if (mode_ == HudModeIndeterminate)
        return View::pointInside(point);
    return bezelFrame().contains(point);
}

void Hud::draw(Painter& painter) const
{
    const Layout parts = layout();
    if (bezelStyle_ == HudBackgroundStyleBlur)
        painter.fillRect(parts.box, Color::white(0.3), cornerRadius);
    if (bezelBackgroundColor_)
        painter.fillRect(parts.box, *bezelBackgroundColor_, cornerRadius);
    painter.fillRect(parts.box, bezelColor_, cornerRadius);
    if (mode_ == HudModeIndeterminate)
        ActivityIndicatorView::drawSpinner(painter, parts.spinner, labelColor_, spinnerStep_);
    if (!labelText_.empty())
        painter.drawText(labelText_, *labelFont_, labelColor_, parts.label, TextAlignment::center, 0);
}

}  // namespace kit
