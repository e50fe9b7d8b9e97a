#include "platform/script/views/ReactScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/script/views/PropValues.h"
#include "platform/script/views/ReactRefreshControl.h"

namespace kit {
namespace {

// Throttles at or below a frame's time do not throttle.
constexpr double frameSeconds = 0.016;

Value pointValue(const Point& point)
{
    return {{"x", point.x}, {"y", point.y}};
}

Value sizeValue(const Size& size)
{
    return {{"width", size.width}, {"height", size.height}};
}

}  // namespace

std::shared_ptr<ReactScrollView> ReactScrollView::create(int reactTag, ViewEventSink events)
{
    std::shared_ptr<ReactScrollView> view(new ReactScrollView(std::move(events)));
    view->initWithFrame({});
    view->setTag(reactTag);
    view->setUp();
    return view;
}

ReactScrollView::ReactScrollView(ViewEventSink events)
    : ReactView("RCTScrollView")
    , events_(std::move(events))
{
}

void ReactScrollView::setUp()
{
    scrollView_ = ScrollView::create();
    addSubview(scrollView_);
    scrollView_->setDelegate(std::static_pointer_cast<ReactScrollView>(shared_from_this()));
}

void ReactScrollView::layoutSubviews()
{
    ReactView::layoutSubviews();
    scrollView_->setFrame({0, 0, bounds().width(), bounds().height()});
}

void ReactScrollView::setReactChildren(const std::vector<std::shared_ptr<View>>& children)
{
    for (const auto& weak : reactChildren_) {
        auto child = weak.lock();
        if (child && child->superview() == scrollView_
            && std::find(children.begin(), children.end(), child) == children.end())
            child->removeFromSuperview();
    }
    reactChildren_.clear();
    std::shared_ptr<ReactRefreshControl> refresh;
    for (size_t index = 0; index < children.size(); ++index) {
        scrollView_->insertSubview(children[index], index);
        reactChildren_.push_back(children[index]);
        if (auto control = std::dynamic_pointer_cast<ReactRefreshControl>(children[index]))
            refresh = control;
    }
    if (refresh == refreshControl())
        return;
    if (auto gone = refreshControl())
        gone->setRefreshingChanged({});
    refreshControl_ = refresh;
    if (refresh) {
        std::weak_ptr<ReactScrollView> weak = std::static_pointer_cast<ReactScrollView>(shared_from_this());
        refresh->setRefreshingChanged([weak] {
            if (auto self = weak.lock())
                self->refreshingChanged();
        });
    }
    applyBounce();
    refreshingChanged();
}

void ReactScrollView::applyBounce()
{
    // A list with a refresh control can be pulled down however short it is.
    scrollView_->setAlwaysBounceVertical(alwaysBounceVertical_ || refreshControl());
}

void ReactScrollView::applyInset()
{
    EdgeInsets inset = inset_;
    if (holdingRefresh_)
        inset.top += ReactRefreshControl::height;
    scrollView_->setContentInset(inset);
}

void ReactScrollView::refreshingChanged()
{
    const auto refresh = refreshControl();
    const bool refreshing = refresh && refresh->isRefreshing();
    // A drag under way keeps the inset it began with; its end holds or lets go of the band.
    if (refreshing == holdingRefresh_ || scrollView_->isDragging())
        return;
    const Point offset = scrollView_->contentOffset();
    const bool atTop = offset.y <= scrollView_->minimumContentOffset().y;
    holdingRefresh_ = refreshing;
    applyInset();
    // At the top the band slides into view; once the refresh is over, whatever shows of it slides away.
    const double top = scrollView_->minimumContentOffset().y;
    if ((refreshing && atTop) || offset.y < top)
        scrollView_->setContentOffset({offset.x, top}, true);
}

Size ReactScrollView::contentSize() const
{
    // The content view; a refresh control may stand before it.
    std::shared_ptr<View> content;
    for (const auto& weak : reactChildren_) {
        auto child = weak.lock();
        const auto* react = dynamic_cast<const ReactView*>(child.get());
        if (child && (!content || (react && react->viewName() == "RCTScrollContentView")))
            content = child;
    }
    return content ? content->bounds().size : Size{};
}

// Props.

void ReactScrollView::applyProp(const std::string& name, const Value& value)
{
    const auto flag = [&](bool fallback) {
        if (value.is_null())
            return fallback;
        const auto read = PropValues::boolean(value);
        if (!read)
            log::warn("RCTScrollView: {} is {}, not a boolean; taken as {}", name, toJSON(value), fallback);
        return read.value_or(fallback);
    };
    const auto number = [&](double fallback) {
        if (value.is_null())
            return fallback;
        const auto read = PropValues::number(value);
        if (!read || !std::isfinite(*read))
            log::warn("RCTScrollView: {} is {}, not a number; taken as {}", name, toJSON(value), fallback);
        return read && std::isfinite(*read) ? *read : fallback;
    };
    const auto side = [&](const char* key) {
        const auto found = value.is_object() ? value.find(key) : value.end();
        return value.is_object() && found != value.end() ? PropValues::number(*found).value_or(0) : 0.0;
    };

    if (name == "scrollEnabled")
        scrollView_->setScrollEnabled(flag(true));
    else if (name == "pagingEnabled")
        scrollView_->setPagingEnabled(flag(false));
    else if (name == "bounces")
        scrollView_->setBounces(flag(true));
    else if (name == "alwaysBounceVertical") {
        alwaysBounceVertical_ = flag(false);
        applyBounce();
    } else if (name == "alwaysBounceHorizontal")
        scrollView_->setAlwaysBounceHorizontal(flag(false));
    else if (name == "showsVerticalScrollIndicator")
        scrollView_->setShowsVerticalScrollIndicator(flag(true));
    else if (name == "showsHorizontalScrollIndicator")
        scrollView_->setShowsHorizontalScrollIndicator(flag(true));
    else if (name == "contentInset") {
        inset_ = {side("top"), side("left"), side("bottom"), side("right")};
        applyInset();
    } else if (name == "contentOffset" && value.is_object())
        scrollView_->setContentOffset({side("x"), side("y")});
    else if (name == "scrollEventThrottle")
        throttleSeconds_ = std::max(0.0, number(0)) / 1000;
    else if (name == "decelerationRate")
        scrollView_->setDecelerationRate(number(ScrollView::normalDecelerationRate));
    else if (name == "snapToInterval")
        snapInterval_ = std::max(0.0, number(0));
    else if (name == "snapToStart")
        snapToStart_ = flag(true);
    else if (name == "snapToEnd")
        snapToEnd_ = flag(true);
    else if (name == "snapToAlignment")
        snapAlignment_ = PropValues::text(value).value_or("start");
    else if (name == "snapToOffsets") {
        snapOffsets_.clear();
        if (value.is_array())
            for (const auto& item : value)
                if (const auto offset = PropValues::number(item); offset && std::isfinite(*offset))
                    snapOffsets_.push_back(*offset);
        std::sort(snapOffsets_.begin(), snapOffsets_.end());
    }
}

// Commands.

void ReactScrollView::command(const std::string& name, const Value& arguments)
{
    const auto argument = [&](size_t index) -> const Value& {
        static const Value none;
        return arguments.is_array() && index < arguments.size() ? arguments[index] : none;
    };
    // The content's size is the one last laid out.
    layoutIfNeeded();
    if (name == "scrollTo") {
        const auto x = PropValues::number(argument(0));
        const auto y = PropValues::number(argument(1));
        if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) {
            log::warn("RCTScrollView: scrollTo {} wants x, y and animated; ignored", toJSON(arguments));
            return;
        }
        scrollView_->setContentOffset(scrollView_->clampedOffset({*x, *y}), PropValues::boolean(argument(2)).value_or(true));
    } else if (name == "scrollToEnd") {
        const Point maximum = scrollView_->maximumContentOffset();
        const Point minimum = scrollView_->minimumContentOffset();
        Point offset = scrollView_->contentOffset();
        if (maximum.y > minimum.y)
            offset.y = maximum.y;
        else if (maximum.x > minimum.x)
            offset.x = maximum.x;
        scrollView_->setContentOffset(offset, PropValues::boolean(argument(0)).value_or(true));
    } else if (name == "flashScrollIndicators") {
        scrollView_->flashScrollIndicators();
    } else if (name == "zoomToRect") {
        log::debug("RCTScrollView: zoomToRect: this scroll view does not zoom");
    } else {
        log::warn("RCTScrollView: no command {}; ignored", name);
    }
}

// Events.

Value ReactScrollView::eventBody() const
{
    const EdgeInsets inset = scrollView_->contentInset();
    return {{"contentOffset", pointValue(scrollView_->contentOffset())},
            {"contentSize", sizeValue(contentSize())},
            {"layoutMeasurement", sizeValue(scrollView_->bounds().size)},
            {"contentInset", {{"top", inset.top}, {"left", inset.left}, {"bottom", inset.bottom}, {"right", inset.right}}},
            {"zoomScale", 1},
            {"target", reactTag()}};
}

void ReactScrollView::send(const char* name, Value body)
{
    if (events_)
        events_(reactTag(), name, std::move(body));
}

void ReactScrollView::sendScroll()
{
    heldScroll_.cancel();
    lastScrollSent_ = MainQueue::now();
    send("topScroll", eventBody());
}

void ReactScrollView::scrollViewDidScroll(ScrollView& scroll)
{
    // Pulled down past the refresh control's band: it refreshes.
    if (auto refresh = refreshControl(); refresh && scroll.isDragging() && !refresh->isRefreshing()
        && scroll.contentOffset().y <= -inset_.top - ReactRefreshControl::height)
        refresh->beginRefreshingFromPull();
    const double now = MainQueue::now();
    const double since = now - lastScrollSent_;
    if (throttleSeconds_ <= frameSeconds || lastScrollSent_ < 0 || since >= throttleSeconds_) {
        sendScroll();
        return;
    }
    if (heldScroll_.isValid())
        return;
    std::weak_ptr<ReactScrollView> weak = std::static_pointer_cast<ReactScrollView>(shared_from_this());
    heldScroll_ = MainQueue::after(throttleSeconds_ - since, [weak] {
        if (auto self = weak.lock())
            self->sendScroll();
    });
}

void ReactScrollView::scrollViewWillBeginDragging(ScrollView&)
{
    send("topScrollBeginDrag", eventBody());
}

double ReactScrollView::snapped(double offset, double velocity, double visible, double maximum) const
{
    std::vector<double> stops = snapOffsets_;
    if (stops.empty() && snapInterval_ > 0) {
        // The stops around the offset; alignment places each interval's start, middle or end at the edge.
        const double shift = snapAlignment_ == "center" ? (snapInterval_ - visible) / 2
                           : snapAlignment_ == "end"    ? snapInterval_ - visible
                                                        : 0;
        const double below = std::floor((offset - shift) / snapInterval_) * snapInterval_ + shift;
        stops = {below, below + snapInterval_};
    }
    if (stops.empty())
        return offset;
    if (!snapToStart_ && offset < stops.front())
        return offset;
    if (!snapToEnd_ && offset > stops.back())
        return offset;
    const auto after = std::lower_bound(stops.begin(), stops.end(), offset);
    double chosen;
    if (after == stops.begin())
        chosen = stops.front();
    else if (after == stops.end())
        chosen = stops.back();
    else if (velocity > 0)
        chosen = *after;
    else if (velocity < 0)
        chosen = *(after - 1);
    else
        chosen = offset - *(after - 1) < *after - offset ? *(after - 1) : *after;
    return std::clamp(chosen, 0.0, std::max(0.0, maximum));
}

void ReactScrollView::scrollViewWillEndDragging(ScrollView& scroll, const Point& velocity, Point& targetContentOffset)
{
    if (snapInterval_ > 0 || !snapOffsets_.empty()) {
        const Point maximum = scroll.maximumContentOffset();
        if (scroll.scrollsVertically())
            targetContentOffset.y = snapped(targetContentOffset.y, velocity.y, scroll.bounds().height(), maximum.y);
        else
            targetContentOffset.x = snapped(targetContentOffset.x, velocity.x, scroll.bounds().width(), maximum.x);
    }
    // A refresh that began while the finger was down holds its band in view from now; a drag that lets
    // the content go back to the top stops at the band.
    const auto refresh = refreshControl();
    const bool refreshing = refresh && refresh->isRefreshing();
    if (refreshing != holdingRefresh_) {
        const double top = scroll.minimumContentOffset().y;
        holdingRefresh_ = refreshing;
        applyInset();
        if (refreshing && targetContentOffset.y <= top)
            targetContentOffset.y = scroll.minimumContentOffset().y;
    }
    velocity_ = velocity;
    target_ = targetContentOffset;
}

void ReactScrollView::scrollViewDidEndDragging(ScrollView&, bool)
{
    if (heldScroll_.isValid())
        sendScroll();
    Value body = eventBody();
    // Points per millisecond, as the phone gives it.
    body["velocity"] = pointValue({velocity_.x / 1000, velocity_.y / 1000});
    body["targetContentOffset"] = pointValue(target_);
    send("topScrollEndDrag", std::move(body));
}

void ReactScrollView::scrollViewWillBeginDecelerating(ScrollView&)
{
    send("topMomentumScrollBegin", eventBody());
}

void ReactScrollView::scrollViewDidEndDecelerating(ScrollView&)
{
    if (heldScroll_.isValid())
        sendScroll();
    send("topMomentumScrollEnd", eventBody());
}

void ReactScrollView::scrollViewDidEndScrollingAnimation(ScrollView&)
{
    if (heldScroll_.isValid())
        sendScroll();
    send("topMomentumScrollEnd", eventBody());
}

Value ReactScrollView::description() const
{
    Value description = ReactView::description();
    description["contentOffset"] = pointValue(scrollView_->contentOffset());
    description["contentSize"] = sizeValue(contentSize());
    return description;
}

}  // namespace kit
