#pragma once

#include <memory>

#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"

namespace kit {

class ScrollPanGestureRecognizer;
class ScrollView;

// Told what a scroll view does, on the main thread, with the scroll view first.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    // The content offset changed: a drag, a glide, an animation, the mouse wheel or a call.
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    // The finger lifts at `velocity` (points per second, positive as the offset grows); the delegate
    // may move `targetContentOffset`, where the content will come to rest, and may change the content
    // inset, whose range the content then comes to rest in.
    virtual void scrollViewWillEndDragging(ScrollView&, const Point& /*velocity*/, Point& /*targetContentOffset*/) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    // An animated setContentOffset reached its offset.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

// A view whose subviews (its content) move under its bounds: the content offset is the bounds'
// origin, so what lies at the offset is drawn at the view's top left corner and the view clips. The
// finger drags the content in the directions it is larger than the view (or bounces in, when told
// to), and on lifting it glides on, slowing down on the main queue's clock, or snaps to a page; past
// an edge it gives way elastically and springs back. The mouse wheel and touchpad scroll it too; at an
// edge they are left to the views around it. Main thread only; made through create().
class ScrollView : public View {
public:
    static std::shared_ptr<ScrollView> create(const Rect& frame = {});
    ~ScrollView() override;

    Point contentOffset() const { return bounds().origin; }
    // Stops any drag's glide; with `animated`, moves there over a moment, else at once.
    void setContentOffset(const Point& offset, bool animated = false);
    Size contentSize() const { return contentSize_; }
    void setContentSize(const Size& size);
    // Room around the content the offset can reach, as if the content were that much larger.
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& insets);
    // The offsets the content rests between.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    // The offset moved into the range the content rests in.
    Point clampedOffset(const Point& offset) const;

    bool isScrollEnabled() const { return scrollEnabled_; }
    // Whether the finger and the wheel move it; calls always do.
    void setScrollEnabled(bool enabled);
    bool isPagingEnabled() const { return pagingEnabled_; }
    // The content comes to rest on a multiple of the view's size.
    void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
    bool bounces() const { return bounces_; }
    // Whether it gives way past its edges; without, it stops there.
    void setBounces(bool bounces) { bounces_ = bounces; }
    // Drags along an axis the content does not overflow still bounce.
    void setAlwaysBounceVertical(bool bounce) { alwaysBounceVertical_ = bounce; }
    void setAlwaysBounceHorizontal(bool bounce) { alwaysBounceHorizontal_ = bounce; }
    void setShowsVerticalScrollIndicator(bool shows);
    void setShowsHorizontalScrollIndicator(bool shows);
    // The share of its speed a glide keeps each millisecond.
    double decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(double rate);
    static constexpr double normalDecelerationRate = 0.998;
    static constexpr double fastDecelerationRate = 0.99;

    bool isDragging() const { return motion_ == Motion::dragging; }
    bool isDecelerating() const { return motion_ == Motion::gliding; }
    // Whether the content can move along each axis (it overflows, or bounces anyway).
    bool scrollsHorizontally() const;
    bool scrollsVertically() const;

    // The indicators show for a moment.
    void flashScrollIndicators();
    // Shown while the content moves and a moment after; hidden otherwise (for tests and tools).
    std::shared_ptr<View> verticalScrollIndicator() const { return verticalIndicator_; }
    std::shared_ptr<View> horizontalScrollIndicator() const { return horizontalIndicator_; }

    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<ScrollPanGestureRecognizer> panGestureRecognizer() const { return pan_; }

    bool scrollWheel(const Point& delta) override;
    void layoutSubviews() override;

protected:
    ScrollView() = default;
    void setUp();

private:
    enum class Motion { none, dragging, gliding, animating };

    void dragged();
    void moveTo(const Point& offset);
    void glideTo(const Point& target, double rate);
    void startTicking();
    void tick();
    void stopMotion();
    double rubberBand(double offset, double minimum, double maximum, double dimension) const;
    Point pageTarget(const Point& velocity) const;
    void showIndicators();
    void placeIndicators();
    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }

    Size contentSize_;
    EdgeInsets contentInset_;
    bool scrollEnabled_ = true;
    bool pagingEnabled_ = false;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool showsVerticalIndicator_ = true;
    bool showsHorizontalIndicator_ = true;
    double decelerationRate_ = normalDecelerationRate;

    Motion motion_ = Motion::none;
    // The offset as the drag began, and the page it began on.
    Point dragStart_;
    // A glide or an animation: from where, to where, since when, and how fast it closes in (a glide)
    // or how long it takes (an animation).
    Point from_;
    Point to_;
    double startedAt_ = 0;
    double closingRate_ = 0;
    double duration_ = 0;
    Timer ticker_;
    Timer hideIndicators_;

    std::shared_ptr<ScrollPanGestureRecognizer> pan_;
    std::shared_ptr<View> verticalIndicator_;
    std::shared_ptr<View> horizontalIndicator_;
    std::weak_ptr<ScrollViewDelegate> delegate_;
};

}  // namespace kit
