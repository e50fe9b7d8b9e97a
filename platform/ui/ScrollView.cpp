#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/ScrollPanGestureRecognizer.h"

namespace kit {
namespace {

constexpr double frameInterval = 1.0 / 60;
// How fast the content closes in on a page, or springs back from past an edge: per second.
constexpr double springRate = 10;
// A glide ends once it is this close to where it comes to rest.
constexpr double restDistance = 0.5;
constexpr double animationSeconds = 0.3;
// How long the indicators stay after the content stops.
constexpr double indicatorSeconds = 0.5;
constexpr double indicatorThickness = 3;
constexpr double indicatorMargin = 3;
constexpr double indicatorMinimumLength = 36;
// A lift faster than this (points per second) turns the page, however far the finger went.
constexpr double pageFlickSpeed = 200;

double easeInOut(double p)
{
    return p * p * (3 - 2 * p);
}

bool near(const Point& a, const Point& b)
{
    return std::abs(a.x - b.x) < restDistance && std::abs(a.y - b.y) < restDistance;
}

}  // namespace

std::shared_ptr<ScrollView> ScrollView::create(const Rect& frame)
{
    std::shared_ptr<ScrollView> view(new ScrollView);
    view->initWithFrame(frame);
    view->setUp();
    return view;
}

ScrollView::~ScrollView()
{
    ticker_.cancel();
    hideIndicators_.cancel();
}

void ScrollView::setUp()
{
    setClipsToBounds(true);
    std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
    pan_ = ScrollPanGestureRecognizer::create({
        [weak](const Point& movement) {
            auto self = weak.lock();
            if (!self)
                return false;
            return std::abs(movement.x) > std::abs(movement.y) ? self->scrollsHorizontally() : self->scrollsVertically();
        },
        [weak] {
            auto self = weak.lock();
            return self && (self->motion_ == Motion::gliding || self->motion_ == Motion::animating);
        },
    });
    pan_->addAction([weak](GestureRecognizer&) {
        if (auto self = weak.lock())
            self->dragged();
    });
    addGestureRecognizer(pan_);
    for (auto* indicator : {&verticalIndicator_, &horizontalIndicator_}) {
        *indicator = View::create();
        (*indicator)->setBackgroundColor(Color::black(0.35));
        (*indicator)->layer().cornerRadius = indicatorThickness / 2;
        (*indicator)->setUserInteractionEnabled(false);
        (*indicator)->setHidden(true);
        addSubview(*indicator);
    }
}

// Geometry.

void ScrollView::setContentSize(const Size& size)
{
    if (!(size.width >= 0) || !(size.height >= 0)) {
        log::warn("scroll view: content size {} × {} is not a size; kept {} × {}", size.width, size.height,
                  contentSize_.width, contentSize_.height);
        return;
    }
    contentSize_ = size;
    placeIndicators();
}

void ScrollView::setContentInset(const EdgeInsets& insets)
{
    contentInset_ = insets;
    placeIndicators();
}

Point ScrollView::minimumContentOffset() const
{
    return {-contentInset_.left, -contentInset_.top};
}

Point ScrollView::maximumContentOffset() const
{
    const Point minimum = minimumContentOffset();
    return {std::max(minimum.x, contentSize_.width + contentInset_.right - bounds().width()),
            std::max(minimum.y, contentSize_.height + contentInset_.bottom - bounds().height())};
}

Point ScrollView::clampedOffset(const Point& offset) const
{
    const Point minimum = minimumContentOffset();
    const Point maximum = maximumContentOffset();
    return {std::clamp(offset.x, minimum.x, maximum.x), std::clamp(offset.y, minimum.y, maximum.y)};
}

bool ScrollView::scrollsHorizontally() const
{
    return maximumContentOffset().x > minimumContentOffset().x || (bounces_ && alwaysBounceHorizontal_);
}

bool ScrollView::scrollsVertically() const
{
    return maximumContentOffset().y > minimumContentOffset().y || (bounces_ && alwaysBounceVertical_);
}

void ScrollView::setScrollEnabled(bool enabled)
{
    scrollEnabled_ = enabled;
    pan_->setEnabled(enabled);
}

void ScrollView::setDecelerationRate(double rate)
{
    if (!(rate > 0 && rate < 1)) {
        log::warn("scroll view: deceleration rate {} is not between 0 and 1; kept {}", rate, decelerationRate_);
        return;
    }
    decelerationRate_ = rate;
}

void ScrollView::layoutSubviews()
{
    View::layoutSubviews();
    placeIndicators();
}

// Moving.

void ScrollView::moveTo(const Point& offset)
{
    if (offset == contentOffset())
        return;
    setBounds({offset, bounds().size});
    placeIndicators();
    if (auto watcher = delegate())
        watcher->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(const Point& offset, bool animated)
{
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) {
        log::warn("scroll view: content offset ({}, {}) is not a point; ignored", offset.x, offset.y);
        return;
    }
    stopMotion();
    if (!animated || offset == contentOffset()) {
        moveTo(offset);
        return;
    }
    from_ = contentOffset();
    to_ = offset;
    startedAt_ = MainQueue::now();
    duration_ = animationSeconds;
    motion_ = Motion::animating;
    showIndicators();
    startTicking();
}

double ScrollView::rubberBand(double offset, double minimum, double maximum, double dimension) const
{
    if (!bounces_)
        return std::clamp(offset, minimum, maximum);
    // Past an edge the content gives way less the further it is pulled, never more than the view's size.
    const auto give = [dimension](double beyond) {
        return dimension > 0 ? (1 - 1 / (beyond * 0.55 / dimension + 1)) * dimension : 0;
    };
    if (offset < minimum)
        return minimum - give(minimum - offset);
    if (offset > maximum)
        return maximum + give(offset - maximum);
    return offset;
}

void ScrollView::dragged()
{
    const GestureState state = pan_->state();
    if (state == GestureState::began) {
        stopMotion();
        motion_ = Motion::dragging;
        dragStart_ = contentOffset();
        if (auto watcher = delegate())
            watcher->scrollViewWillBeginDragging(*this);
        showIndicators();
        return;
    }
    if (motion_ != Motion::dragging)
        return;
    const Point minimum = minimumContentOffset();
    const Point maximum = maximumContentOffset();
    if (state == GestureState::changed) {
        const Point moved = pan_->translation();
        Point offset = contentOffset();
        if (scrollsHorizontally())
            offset.x = rubberBand(dragStart_.x - moved.x, minimum.x, maximum.x, bounds().width());
        if (scrollsVertically())
            offset.y = rubberBand(dragStart_.y - moved.y, minimum.y, maximum.y, bounds().height());
        moveTo(offset);
        return;
    }
    if (state != GestureState::ended && state != GestureState::cancelled)
        return;

    // The content moves against the finger.
    Point velocity;
    if (state == GestureState::ended) {
        const Point finger = pan_->velocity();
        velocity = {scrollsHorizontally() ? -finger.x : 0, scrollsVertically() ? -finger.y : 0};
    }
    const Point offset = contentOffset();
    // A glide keeps decelerationRate of its speed each millisecond: it travels speed / decay in all.
    const double decay = -1000 * std::log(decelerationRate_);
    const Point projected{offset.x + velocity.x / decay, offset.y + velocity.y / decay};
    Point target = pagingEnabled_ ? pageTarget(velocity) : clampedOffset(projected);
    if (auto watcher = delegate())
        watcher->scrollViewWillEndDragging(*this, velocity, target);
    target = clampedOffset(target);
    const bool pastAnEdge = clampedOffset(offset) != offset;
    const bool decelerate = !near(target, offset);
    motion_ = Motion::none;
    if (auto watcher = delegate())
        watcher->scrollViewDidEndDragging(*this, decelerate);
    if (decelerate)
        glideTo(target, pagingEnabled_ || pastAnEdge ? std::max(decay, springRate) : decay);
    else {
        moveTo(target);
        flashScrollIndicators();
    }
}

Point ScrollView::pageTarget(const Point& velocity) const
{
    const auto along = [](double offset, double start, double speed, double page) {
        if (page <= 0)
            return offset;
        const double at = offset / page;
        const double first = std::round(start / page);
        double chosen = std::round(at);
        if (speed > pageFlickSpeed)
            chosen = std::floor(at) + 1;
        else if (speed < -pageFlickSpeed)
            chosen = std::ceil(at) - 1;
        // One page per drag at most.
        return std::clamp(chosen, first - 1, first + 1) * page;
    };
    const Point offset = contentOffset();
    return clampedOffset({along(offset.x, dragStart_.x, velocity.x, bounds().width()),
                          along(offset.y, dragStart_.y, velocity.y, bounds().height())});
}

void ScrollView::glideTo(const Point& target, double rate)
{
    from_ = contentOffset();
    to_ = target;
    startedAt_ = MainQueue::now();
    closingRate_ = rate;
    motion_ = Motion::gliding;
    if (auto watcher = delegate())
        watcher->scrollViewWillBeginDecelerating(*this);
    startTicking();
}

void ScrollView::startTicking()
{
    if (ticker_.isValid())
        return;
    std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
    ticker_ = MainQueue::every(frameInterval, [weak] {
        if (auto self = weak.lock())
            self->tick();
    });
}

void ScrollView::tick()
{
    const double elapsed = MainQueue::now() - startedAt_;
    if (motion_ == Motion::gliding) {
        // Closes in on where it rests exponentially: the speed falls with the distance left.
        const double left = std::exp(-closingRate_ * elapsed);
        const Point at{to_.x + (from_.x - to_.x) * left, to_.y + (from_.y - to_.y) * left};
        if (!near(at, to_)) {
            moveTo(at);
            return;
        }
        ticker_.cancel();
        motion_ = Motion::none;
        moveTo(to_);
        flashScrollIndicators();
        if (auto watcher = delegate())
            watcher->scrollViewDidEndDecelerating(*this);
        return;
    }
    if (motion_ == Motion::animating) {
        const double p = duration_ > 0 ? std::clamp(elapsed / duration_, 0.0, 1.0) : 1;
        const double eased = easeInOut(p);
        moveTo({from_.x + (to_.x - from_.x) * eased, from_.y + (to_.y - from_.y) * eased});
        if (p < 1)
            return;
        ticker_.cancel();
        motion_ = Motion::none;
        flashScrollIndicators();
        if (auto watcher = delegate())
            watcher->scrollViewDidEndScrollingAnimation(*this);
        return;
    }
    ticker_.cancel();
}

void ScrollView::stopMotion()
{
    ticker_.cancel();
    const Motion was = motion_;
    if (was == Motion::gliding || was == Motion::animating)
        motion_ = Motion::none;
    // A glide stopped short still ends, so whoever heard it begin hears it end.
    if (was == Motion::gliding)
        if (auto watcher = delegate())
            watcher->scrollViewDidEndDecelerating(*this);
}

bool ScrollView::scrollWheel(const Point& delta)
{
    if (!scrollEnabled_ || isHidden())
        return false;
    if (motion_ == Motion::dragging)
        return true;
    const Point offset = contentOffset();
    Point wanted = offset;
    if (maximumContentOffset().x > minimumContentOffset().x)
        wanted.x += delta.x;
    if (maximumContentOffset().y > minimumContentOffset().y)
        wanted.y += delta.y;
    // Past the end the wheel belongs to the views around this one.
    const Point target = clampedOffset(wanted);
    if (target == offset)
        return false;
    stopMotion();
    moveTo(target);
    flashScrollIndicators();
    return true;
}

// Indicators.

void ScrollView::setShowsVerticalScrollIndicator(bool shows)
{
    showsVerticalIndicator_ = shows;
    if (!shows)
        verticalIndicator_->setHidden(true);
}

void ScrollView::setShowsHorizontalScrollIndicator(bool shows)
{
    showsHorizontalIndicator_ = shows;
    if (!shows)
        horizontalIndicator_->setHidden(true);
}

void ScrollView::showIndicators()
{
    hideIndicators_.cancel();
    const Point minimum = minimumContentOffset();
    const Point maximum = maximumContentOffset();
    verticalIndicator_->setHidden(!(showsVerticalIndicator_ && maximum.y > minimum.y));
    horizontalIndicator_->setHidden(!(showsHorizontalIndicator_ && maximum.x > minimum.x));
    // Over the content, whatever was added since.
    for (const auto& indicator : {horizontalIndicator_, verticalIndicator_})
        if (subviews().back() != indicator)
            bringSubviewToFront(indicator);
    placeIndicators();
}

void ScrollView::flashScrollIndicators()
{
    showIndicators();
    if (motion_ != Motion::none)
        return;
    std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
    hideIndicators_ = MainQueue::after(indicatorSeconds, [weak] {
        auto self = weak.lock();
        if (!self || self->motion_ != Motion::none)
            return;
        self->verticalIndicator_->setHidden(true);
        self->horizontalIndicator_->setHidden(true);
    });
}

void ScrollView::placeIndicators()
{
    if (!verticalIndicator_)
        return;
    const Rect shown = bounds();
    const Point minimum = minimumContentOffset();
    const Point maximum = maximumContentOffset();
    // One axis: the bar's length and its place along the track, shorter while pulled past an edge.
    const auto bar = [](double offset, double minimumOffset, double maximumOffset, double visible, double track) {
        const double range = maximumOffset - minimumOffset;
        const double content = range + visible;
        double length = std::max(content > 0 ? track * visible / content : track, std::min(indicatorMinimumLength, track));
        const double beyond = std::max(minimumOffset - offset, offset - maximumOffset);
        if (beyond > 0 && visible > 0)
            length *= std::max(0.0, 1 - beyond / visible);
        const double progress = range > 0 ? std::clamp((offset - minimumOffset) / range, 0.0, 1.0) : 0;
        return std::pair{progress * (track - length), length};
    };
    const double verticalTrack = std::max(0.0, shown.height() - 2 * indicatorMargin);
    const auto [top, tall] = bar(shown.minY(), minimum.y, maximum.y, shown.height(), verticalTrack);
    verticalIndicator_->setFrame({shown.maxX() - indicatorMargin - indicatorThickness, shown.minY() + indicatorMargin + top,
                                  indicatorThickness, tall});
    const double horizontalTrack = std::max(0.0, shown.width() - 2 * indicatorMargin);
    const auto [left, wide] = bar(shown.minX(), minimum.x, maximum.x, shown.width(), horizontalTrack);
    horizontalIndicator_->setFrame({shown.minX() + indicatorMargin + left, shown.maxY() - indicatorMargin - indicatorThickness,
                                    wide, indicatorThickness});
}

}  // namespace kit
