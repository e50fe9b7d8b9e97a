#include "platform/ui/View.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/ui/Animator.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Window.h"
#include "platform/ui/layout/ConstraintMaker.h"
#include "platform/ui/layout/ConstraintResolver.h"

namespace kit {

std::shared_ptr<View> View::create(const Rect& frame)
{
    std::shared_ptr<View> view(new View);
    view->initWithFrame(frame);
    return view;
}

View::~View() = default;

void View::initWithFrame(const Rect& frame)
{
    setFrame(frame);
}

namespace {

// Where the transform about a view's centre takes its bounds: the frame.
Rect transformedFrame(const Point& center, const Size& size, const Transform& transform)
{
    return transform.boundingBox({-size.width / 2, -size.height / 2, size.width, size.height}).offsetBy(center.x, center.y);
}

}  // namespace

Rect View::frame() const
{
    return transformedFrame(center_, bounds_.size, transform_);
}

Point View::pointInSuperview(const Point& point) const
{
    const Point fromCenter{point.x - bounds_.minX() - bounds_.width() / 2, point.y - bounds_.minY() - bounds_.height() / 2};
    const Point moved = transform_.apply(fromCenter);
    return {moved.x + center_.x, moved.y + center_.y};
}

Point View::pointFromSuperview(const Point& point) const
{
    // A view flattened to nothing keeps its place, unscaled.
    const Transform undo = transform_.inverted().value_or(Transform::translation(-transform_.tx, -transform_.ty));
    const Point fromCenter = undo.apply({point.x - center_.x, point.y - center_.y});
    return {fromCenter.x + bounds_.minX() + bounds_.width() / 2, fromCenter.y + bounds_.minY() + bounds_.height() / 2};
}

void View::setFrame(const Rect& frame)
{
    // Must come before any field changes, so that the animator is handed the view with its old
    // values.
    recordForAnimation();
    const bool resized = frame.size != bounds_.size;
    // Takes the translation back out, so that frame() returns the rectangle given here.
    center_ = {frame.midX() - transform_.tx, frame.midY() - transform_.ty};
    bounds_.size = frame.size;
    if (resized)
        setNeedsLayout();
    setNeedsDisplay();
}

void View::setBounds(const Rect& bounds)
{
    recordForAnimation();
    const bool resized = bounds.size != bounds_.size;
    // The centre stays put, so a new size grows or shrinks the frame evenly around it. A new
    // origin shifts where subviews appear, without a layout pass.
    bounds_ = bounds;
    if (resized)
        setNeedsLayout();
    setNeedsDisplay();
}

void View::setCenter(const Point& center)
{
    recordForAnimation();
    center_ = center;
    setNeedsDisplay();
}

void View::setTransform(const Transform& transform)
{
    recordForAnimation();
    transform_ = transform;
    setNeedsDisplay();
}

void View::setX(double x)
{
    Rect f = frame();
    f.origin.x = x;
    setFrame(f);
}

void View::setY(double y)
{
    Rect f = frame();
    f.origin.y = y;
    setFrame(f);
}

void View::setWidth(double width)
{
    Rect f = frame();
    f.size.width = width;
    setFrame(f);
}

void View::setHeight(double height)
{
    Rect f = frame();
    f.size.height = height;
    setFrame(f);
}

void View::setCenterX(double centerX)
{
    setCenter({centerX, center_.y});
}

void View::setCenterY(double centerY)
{
    setCenter({center_.x, centerY});
}

void View::setAlpha(double alpha)
{
    recordForAnimation();
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    setNeedsDisplay();
}

void View::setHidden(bool hidden)
{
    hidden_ = hidden;
    setNeedsDisplay();
}

void View::setBackgroundColor(std::optional<Color> color)
{
    layer_.backgroundColor = color;
    setNeedsDisplay();
}

void View::setContentMode(ContentMode mode)
{
    contentMode_ = mode;
    setNeedsDisplay();
}

void View::setClipsToBounds(bool clips)
{
    layer_.masksToBounds = clips;
    setNeedsDisplay();
}

// The tree.

void View::setSuperviewLink(const std::shared_ptr<View>& superview)
{
    superview_ = superview;
}

void View::addSubview(const std::shared_ptr<View>& view)
{
    insertSubview(view, subviews_.size());
}

void View::insertSubview(const std::shared_ptr<View>& view, size_t index)
{
    // A cycle would make the upward walks in window() and isDescendantOf() endless and leave the
    // views owning each other.
    if (!view || view.get() == this || isDescendantOf(*view)) {
        log::warn("view: refused to add a view to itself or to one of its own subviews");
        return;
    }
    const auto keep = view;  // removing it from its old parent must not free it
    // Read before the move, because window() follows the superview link that is about to change.
    const auto oldWindow = view->window();
    if (auto old = view->superview(); old.get() == this) {
        auto at = std::find(subviews_.begin(), subviews_.end(), view);
        const size_t from = static_cast<size_t>(at - subviews_.begin());
        subviews_.erase(at);
        // The index counts positions before the erase. Moving A to index 2 in [A, B, C] leaves [B,
        // C] and index 1, giving [B, A, C].
        if (index > from)
            --index;
    } else if (old) {
        auto& siblings = old->subviews_;
        siblings.erase(std::find(siblings.begin(), siblings.end(), view));
        old->setNeedsDisplay();
    }
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    // The link has to be in place before the hooks run and before window() is asked again.
    keep->setSuperviewLink(shared_from_this());
    keep->didMoveToSuperview();
    // Reordering, or moving within one window, does not run the window hooks.
    if (keep->window() != oldWindow)
        keep->notifyMovedToWindow();
    setNeedsLayout();
    setNeedsDisplay();
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view)
{
    auto at = std::find(subviews_.begin(), subviews_.end(), view);
    if (at == subviews_.end())
        return;
    // The last subview is frontmost: bringing B forward turns [A, B, C, D] into [A, C, D, B],
    // keeping the others in order.
    std::rotate(at, at + 1, subviews_.end());
    setNeedsDisplay();
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view)
{
    auto at = std::find(subviews_.begin(), subviews_.end(), view);
    if (at == subviews_.end())
        return;
    std::rotate(subviews_.begin(), at, at + 1);
    setNeedsDisplay();
}

void View::removeFromSuperview()
{
    auto parent = superview();
    if (!parent)
        return;
    // The parent's list may hold the last reference, so this one keeps the view alive until the
    // hooks have run.
    auto self = shared_from_this();
    const bool hadWindow = window() != nullptr;
    // The window is told while the view is still linked; once superview_ is reset, window() can no
    // longer find it.
    if (auto win = window())
        win->viewWillLeaveWindow(*this);
    auto& siblings = parent->subviews_;
    siblings.erase(std::find(siblings.begin(), siblings.end(), self));
    superview_.reset();
    parent->setNeedsLayout();
    parent->setNeedsDisplay();
    didMoveToSuperview();
    if (hadWindow)
        notifyMovedToWindow();
}

void View::notifyMovedToWindow()
{
    didMoveToWindow();
    // Iterates over a copy, since a hook may add or remove subviews.
    for (const auto& subview : std::vector(subviews_))
        subview->notifyMovedToWindow();
}

std::shared_ptr<Window> View::window() const
{
    const View* top = this;
    for (auto parent = superview_.lock(); parent; parent = parent->superview_.lock())
        top = parent.get();
    // Only a root that reports isWindow() counts, which is also what makes the cast below valid. A
    // detached tree yields null.
    if (!top->isWindow())
        return nullptr;
    return std::static_pointer_cast<Window>(const_cast<View*>(top)->shared_from_this());
}

bool View::becomeFirstResponder()
{
    auto win = window();
    if (!win || !canBecomeFirstResponder() || hidden_)
        return false;
    win->setFirstResponder(shared_from_this());
    return true;
}

void View::resignFirstResponder()
{
    if (auto win = window(); win && win->firstResponder().get() == this)
        win->setFirstResponder(nullptr);
}

bool View::isFirstResponder() const
{
    auto win = window();
    return win && win->firstResponder().get() == this;
}

bool View::isDescendantOf(const View& ancestor) const
{
    // The walk starts at the view itself, so a view counts as its own descendant.
    for (const View* view = this; view; view = view->superview_.lock().get()) {
        if (view == &ancestor)
            return true;
    }
    return false;
}

// Layout.

void View::setNeedsLayout()
{
    needsLayout_ = true;
}

void View::layoutIfNeeded()
{
    if (needsLayout_) {
        // Cleared before the call, so a setNeedsLayout() made during layout survives for the next
        // pass.
        needsLayout_ = false;
        layoutSubviews();
    }
    // Descends even when this view needed nothing, because setNeedsLayout() marks one view and
    // does not tell its ancestors.
    for (const auto& subview : std::vector(subviews_))
        subview->layoutIfNeeded();
}

void View::layoutSubviews()
{
    resolveConstraintsOfSubviews(*this);
}

Size View::sizeThatFits(const Size&) const
{
    const Size intrinsic = intrinsicContentSize();
    // A component without a preference keeps the current size: an intrinsic {-1, 2} in bounds 100
    // wide gives {100, 2}.
    return {intrinsic.width >= 0 ? intrinsic.width : bounds_.width(),
            intrinsic.height >= 0 ? intrinsic.height : bounds_.height()};
}

void View::sizeToFit()
{
    const Size fitting = sizeThatFits(bounds_.size);
    Rect f = frame();
    f.size = fitting;
    setFrame(f);
}

void View::makeConstraints(const std::function<void(ConstraintMaker&)>& block)
{
    ConstraintMaker maker;
    block(maker);
    for (auto& constraint : maker.take())
        constraints_.push_back(std::move(constraint));
    // Constraints are stored on the view they place but resolved in its superview's layout pass,
    // so the superview is flagged. Without one they wait, as insertSubview() flags the new parent.
    if (auto parent = superview())
        parent->setNeedsLayout();
}

void View::remakeConstraints(const std::function<void(ConstraintMaker&)>& block)
{
    constraints_.clear();
    makeConstraints(block);
}

void View::updateConstraints(const std::function<void(ConstraintMaker&)>& block)
{
    ConstraintMaker maker;
    block(maker);
    for (auto& constraint : maker.take()) {
        // Only the constant of a match is replaced. A constraint with a different relation is
        // added beside the old ones, so changing the relation itself calls for
        // remakeConstraints().
        auto existing = std::find_if(constraints_.begin(), constraints_.end(),
                                     [&](const Constraint& c) { return c.sameRelation(constraint); });
        if (existing != constraints_.end())
            existing->constant = constraint.constant;
        else
            constraints_.push_back(std::move(constraint));
    }
    if (auto parent = superview())
        parent->setNeedsLayout();
}

LayoutAnchor View::anchor(LayoutAttribute attribute)
{
    return {weak_from_this(), attribute};
}

// Coordinates.

Point View::convertPointTo(const Point& point, const View* view) const
{
    // Up to the window, then down into the other view.
    Point inWindow = point;
    for (const View* at = this; at && at->superview_.lock(); at = at->superview_.lock().get())
        inWindow = at->pointInSuperview(inWindow);
    if (!view)
        return inWindow;
    return view->convertPointFrom(inWindow, nullptr);
}

Point View::convertPointFrom(const Point& point, const View* view) const
{
    Point converted = view ? view->convertPointTo(point, nullptr) : point;
    // Down from the window, outermost first.
    std::vector<const View*> chain;
    for (const View* at = this; at && at->superview_.lock(); at = at->superview_.lock().get())
        chain.push_back(at);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        converted = (*it)->pointFromSuperview(converted);
    return converted;
}

Rect View::convertRectTo(const Rect& rect, const View* view) const
{
    return Rect::enclosing({convertPointTo(rect.origin, view), convertPointTo({rect.maxX(), rect.minY()}, view),
                            convertPointTo({rect.maxX(), rect.maxY()}, view), convertPointTo({rect.minX(), rect.maxY()}, view)});
}

// Touches.

bool View::pointInside(const Point& point) const
{
    return bounds_.contains(point);
}

std::shared_ptr<View> View::hitTest(const Point& point)
{
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01 || !pointInside(point))
        return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        const auto& subview = *it;
        if (!subview->transform_.inverted())
            continue;  // flattened to nothing: nothing there to touch
        if (auto hit = subview->hitTest(subview->pointFromSuperview(point)))
            return hit;
    }
    return shared_from_this();
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    if (!recognizer)
        return;
    // A recognizer serves one view at a time, so the previous view has to drop it first.
    if (auto old = recognizer->view(); old && old.get() != this)
        old->removeGestureRecognizer(recognizer);
    if (std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer) == gestureRecognizers_.end())
        gestureRecognizers_.push_back(recognizer);
    recognizer->attach(shared_from_this());
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    auto at = std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer);
    if (at == gestureRecognizers_.end())
        return;
    (*at)->attach(nullptr);
    gestureRecognizers_.erase(at);
}

// Animation and drawing.

void View::animate(double duration, const std::function<void()>& changes, std::function<void(bool)> completion)
{
    Animator::shared().animate(duration, 0, changes, std::move(completion));
}

void View::animate(double duration, double delay, const std::function<void()>& changes,
                   std::function<void(bool)> completion)
{
    Animator::shared().animate(duration, delay, changes, std::move(completion));
}

void View::recordForAnimation()
{
    Animator::shared().willChange(*this);
}

Rect View::Presentation::frame() const
{
    return transformedFrame(center, size, transform);
}

View::Presentation View::presentation() const
{
    // Values set by setPresentation() win until it is called with nullopt, which returns drawing
    // to the model.
    if (presentation_)
        return *presentation_;
    return {center_, bounds_.size, transform_, alpha_};
}

void View::setPresentation(std::optional<Presentation> presentation)
{
    presentation_ = presentation;
    setNeedsDisplay();
}

void View::draw(Painter&) const {}

void View::setNeedsDisplay()
{
    // Carries no area, so any change redraws through the whole window; outside a window it does
    // nothing.
    if (auto win = window())
        win->invalidate();
}

}  // namespace kit

namespace kit {

Point Touch::locationIn(const View* inView) const
{
    // The null source marks the point as already being in window coordinates.
    return inView ? inView->convertPointFrom(locationInWindow, nullptr) : locationInWindow;
}

}  // namespace kit
