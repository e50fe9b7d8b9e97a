#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Timer.h"
#include "platform/script/views/ReactView.h"
#include "platform/script/views/ViewManager.h"
#include "platform/ui/ScrollView.h"

namespace kit {

// React Native's RCTScrollView: a kit scroll view filling it holds its React children, the
// RCTScrollContentView Yoga laid out (and a refresh control, when there is one), and moves in the
// directions that content overflows it. It follows the props ScrollView.js sends for ios (scrollEnabled,
// pagingEnabled, bounces, the indicators, contentInset, contentOffset, decelerationRate, snapToInterval
// and snapToOffsets, scrollEventThrottle), tells the script topScroll (no more often than the throttle
// asks, and always where it stopped), topScrollBeginDrag, topScrollEndDrag, topMomentumScrollBegin and
// topMomentumScrollEnd with the body ScrollView.js reads, and follows the scrollTo, scrollToEnd and
// flashScrollIndicators commands. With a refresh control it always bounces up and down: pulled down past
// the control's band it starts the refresh, and it holds the band in view until the refresh ends. Its
// own frame and its content's are the UI manager's. Main thread only.
class ReactRefreshControl;

class ReactScrollView : public ReactView, public ScrollViewDelegate {
public:
    static std::shared_ptr<ReactScrollView> create(int reactTag, ViewEventSink events);

    std::shared_ptr<ScrollView> scrollView() const { return scrollView_; }
    // The React children, in order; they live in the scroll view, under its indicators.
    void setReactChildren(const std::vector<std::shared_ptr<View>>& children);
    // A command by name ("scrollTo", "scrollToEnd", "flashScrollIndicators"), with its arguments.
    void command(const std::string& name, const Value& arguments);

    Value description() const override;
    void layoutSubviews() override;

    void scrollViewDidScroll(ScrollView&) override;
    void scrollViewWillBeginDragging(ScrollView&) override;
    void scrollViewWillEndDragging(ScrollView&, const Point& velocity, Point& targetContentOffset) override;
    void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) override;
    void scrollViewWillBeginDecelerating(ScrollView&) override;
    void scrollViewDidEndDecelerating(ScrollView&) override;
    void scrollViewDidEndScrollingAnimation(ScrollView&) override;

protected:
    void applyProp(const std::string& name, const Value& value) override;

private:
    explicit ReactScrollView(ViewEventSink events);
    void setUp();
    // The body of every scroll event: where the content is, how large, how much of it shows.
    Value eventBody() const;
    void send(const char* name, Value body);
    void sendScroll();
    // The content's size, as the UI manager laid it out.
    Size contentSize() const;
    double snapped(double offset, double velocity, double visible, double maximum) const;
    std::shared_ptr<ReactRefreshControl> refreshControl() const { return refreshControl_.lock(); }
    // The contentInset prop's, plus the refresh control's band while it is held in view.
    void applyInset();
    void applyBounce();
    void refreshingChanged();

    ViewEventSink events_;
    std::shared_ptr<ScrollView> scrollView_;
    std::vector<std::weak_ptr<View>> reactChildren_;
    // The shortest time between two topScroll events; none is dropped for good: the last one held
    // back is sent when the time is up.
    double throttleSeconds_ = 0;
    double lastScrollSent_ = -1;
    Timer heldScroll_;
    double snapInterval_ = 0;
    std::vector<double> snapOffsets_;
    bool snapToStart_ = true;
    bool snapToEnd_ = true;
    std::string snapAlignment_ = "start";
    Point velocity_;
    Point target_;
    EdgeInsets inset_;
    bool alwaysBounceVertical_ = false;
    std::weak_ptr<ReactRefreshControl> refreshControl_;
    // The refresh control's band is part of the inset.
    bool holdingRefresh_ = false;
};

}  // namespace kit
