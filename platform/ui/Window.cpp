#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextInputClient.h"
#include "platform/ui/ViewController.h"

namespace kit {
namespace {

// Held weakly, so being key does not keep a window alive; once it is destroyed, keyWindow()
// returns null.
std::weak_ptr<Window>& currentKeyWindow()
{
    static std::weak_ptr<Window> window;
    return window;
}

}  // namespace

std::shared_ptr<Window> Window::create(const Rect& frame)
{
    std::shared_ptr<Window> window(new Window);
    window->initWithFrame(frame);
    // Hidden until makeKeyAndVisible, so a root controller set before then is told it appears only
    // when the window shows.
    window->setHidden(true);
    return window;
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    if (controller == rootViewController_)
        return;
    if (rootViewController_ && rootViewController_->isViewLoaded())
        rootViewController_->view()->removeFromSuperview();
    rootViewController_ = std::move(controller);
    if (!rootViewController_)
        return;
    auto view = rootViewController_->view();
    view->setFrame(bounds());
    addSubview(view);
    if (!isHidden()) {
        rootViewController_->beginAppearanceTransition(true, false);
        rootViewController_->endAppearanceTransition();
    }
    setNeedsLayout();
}

void Window::makeKeyAndVisible()
{
    currentKeyWindow() = std::static_pointer_cast<Window>(shared_from_this());
    setSafeAreaInsets(Screen::mainScreen().safeAreaInsets());
    if (isHidden()) {
        setHidden(false);
        if (rootViewController_) {
            rootViewController_->beginAppearanceTransition(true, false);
            rootViewController_->endAppearanceTransition();
        }
    }
    invalidate();
    // Laid out on the next turn of the main loop, as on the phone: views that tell others their size
    // (a script's root view) do so before anything is drawn, with or without a display.
    MainQueue::async([weak = std::weak_ptr<Window>(std::static_pointer_cast<Window>(shared_from_this()))] {
        if (auto window = weak.lock())
            window->layoutIfNeeded();
    });
}

bool Window::isKeyWindow() const
{
    return currentKeyWindow().lock().get() == this;
}

std::shared_ptr<Window> Window::keyWindow()
{
    return currentKeyWindow().lock();
}

std::shared_ptr<ViewController> Window::topPresentedController()
{
    auto window = keyWindow();
    auto controller = window ? window->rootViewController() : nullptr;
    while (controller && controller->presentedViewController())
        controller = controller->presentedViewController();
    return controller;
}

void Window::setSafeAreaInsets(const EdgeInsets& insets)
{
    safeAreaInsets_ = insets;
    setNeedsLayout();
}

void Window::layoutSubviews()
{
    View::layoutSubviews();
    // The root controller's view always fills the window.
    if (rootViewController_ && rootViewController_->isViewLoaded())
        rootViewController_->view()->setFrame(bounds());
}

void Window::invalidate()
{
    // Only the change from clean to dirty calls the observer, and the flag is set first so a
    // nested invalidate() stays quiet. needsDisplay_ starts true, so the observer is first called
    // after a didDisplay().
    const bool first = !needsDisplay_;
    needsDisplay_ = true;
    if (first && displayObserver_)
        displayObserver_();
}

// Touches.

void Window::takeKeys(const std::shared_ptr<View>& view)
{
    keyTakers_.push_back(view);
}

bool Window::sendKey(const KeyPress& press)
{
    // Takers that died or left are dropped for good; one that comes back must call takeKeys again.
    // After this the last entry is known to lock. Only that view is asked: if it declines the key,
    // earlier takers are not tried.
    std::erase_if(keyTakers_, [this](const std::weak_ptr<View>& taker) {
        auto view = taker.lock();
        return !view || !view->isDescendantOf(*this);
    });
    return !keyTakers_.empty() && keyTakers_.back().lock()->keyPressed(press);
}

bool Window::sendEditingKey(const KeyPress& press)
{
    auto* client = dynamic_cast<TextInputClient*>(firstResponder().get());
    return client && client->editKey(press);
}

void Window::setFirstResponder(const std::shared_ptr<View>& view)
{
    auto previous = firstResponder();
    if (previous == view)
        return;
    if (view && (!dynamic_cast<TextInputClient*>(view.get()) || !view->isDescendantOf(*this))) {
        log::warn("Window: a view that edits no text, or is not in this window, cannot take typed text");
        return;
    }
    firstResponder_ = view;
    if (previous)
        previous->didResignFirstResponder();
    if (view)
        view->didBecomeFirstResponder();
    firstResponderTraitsChanged();
}

void Window::firstResponderTraitsChanged()
{
    if (firstResponderObserver_)
        firstResponderObserver_();
}

void Window::insertText(const std::string& text)
{
    if (auto* client = dynamic_cast<TextInputClient*>(firstResponder().get()))
        client->insertText(text);
}

void Window::setMarkedText(const std::string& text, std::size_t cursor)
{
    if (auto* client = dynamic_cast<TextInputClient*>(firstResponder().get()))
        client->setMarkedText(text, cursor);
}

void Window::sendTouch(TouchPhase phase, const Point& point)
{
    if (phase == TouchPhase::began) {
        if (sequence_)
            deliver(TouchPhase::cancelled);  // a lost lift: end the old sequence first
        // If nothing is hit no sequence starts, and the moves and lift that follow are dropped by
        // the test below.
        beginSequence(point);
    }
    if (!sequence_)
        return;
    sequence_->touch.phase = phase;
    sequence_->touch.locationInWindow = point;
    sequence_->touch.timestamp = MainQueue::now();
    deliver(phase);
}

bool Window::sendScroll(const Point& point, const Point& delta)
{
    if (!std::isfinite(delta.x) || !std::isfinite(delta.y))
        return false;
    layoutIfNeeded();
    for (auto view = hitTest(point); view; view = view->superview())
        if (view->scrollWheel(delta))
            return true;
    return false;
}

void Window::beginSequence(const Point& point)
{
    // Pending layout is done first so the hit test sees current frames.
    layoutIfNeeded();
    auto hit = hitTest(point);
    if (!hit)
        return;
    Sequence sequence;
    sequence.view = hit;
    sequence.touch.view = hit;
    sequence.touch.window = std::static_pointer_cast<Window>(shared_from_this());
    sequence.touch.locationInWindow = point;
    sequence.touch.timestamp = MainQueue::now();
    // The hit view's recognisers first, then its ancestors', each view's in the order they were added.
    for (auto view = hit; view; view = view->superview()) {
        for (const auto& recognizer : view->gestureRecognizers()) {
            if (recognizer->shouldReceive(sequence.touch))
                sequence.recognizers.push_back(recognizer);
        }
    }
    std::weak_ptr<Window> weak = std::static_pointer_cast<Window>(shared_from_this());
    for (const auto& recognizer : sequence.recognizers) {
        if (recognizer->state() != GestureState::possible)
            recognizer->reset();
        recognizer->setOnTakeover([weak](GestureRecognizer& winner) {
            if (auto window = weak.lock())
                window->takeover(winner);
        });
    }
    // Stored only once set up, so a takeover before this point finds no sequence and does nothing.
    sequence_ = std::move(sequence);
}

void Window::deliver(TouchPhase phase)
{
    // Keep everything alive: a handler may remove the view or end the sequence.
    auto recognizers = sequence_->recognizers;
    const Touch touch = sequence_->touch;
    for (const auto& recognizer : recognizers) {
        // Tested for each recogniser, since an earlier handler may have ended the sequence or
        // disabled this one.
        if (!sequence_ || !recognizer->isEnabled())
            continue;
        switch (phase) {
        case TouchPhase::began: recognizer->touchesBegan(touch); break;
        case TouchPhase::moved: recognizer->touchesMoved(touch); break;
        case TouchPhase::ended: recognizer->touchesEnded(touch); break;
        case TouchPhase::cancelled: recognizer->touchesCancelled(touch); break;
        }
    }
    if (!sequence_)
        return;
    // Read after the recognisers ran: if one takes over on a move and cancels touches in the view,
    // the view gets touchesCancelled from takeover() and never that move.
    if (!sequence_->viewCancelled) {
        auto view = sequence_->view;
        switch (phase) {
        case TouchPhase::began: view->touchesBegan(touch); break;
        case TouchPhase::moved: view->touchesMoved(touch); break;
        case TouchPhase::ended: view->touchesEnded(touch); break;
        case TouchPhase::cancelled: view->touchesCancelled(touch); break;
        }
    }
    if (phase == TouchPhase::ended || phase == TouchPhase::cancelled)
        endSequence();
}

void Window::takeover(GestureRecognizer& winner)
{
    if (!sequence_)
        return;
    for (const auto& other : sequence_->recognizers) {
        if (other.get() != &winner)
            other->failIfUndecided();
    }
    if (winner.cancelsTouchesInView() && !sequence_->viewCancelled) {
        // Set before the call, so the view is cancelled once even if its handler leads to
        // viewWillLeaveWindow.
        sequence_->viewCancelled = true;
        Touch touch = sequence_->touch;
        touch.phase = TouchPhase::cancelled;
        sequence_->view->touchesCancelled(touch);
    }
}

void Window::endSequence()
{
    // sequence_ is emptied before the resets, so a takeover they might set off finds no touch in
    // progress.
    auto recognizers = std::move(sequence_->recognizers);
    sequence_.reset();
    for (const auto& recognizer : recognizers) {
        recognizer->setOnTakeover(nullptr);
        // A recogniser waiting for another tap stays as it is until its own deadline.
        if (recognizer->isFinished())
            recognizer->reset();
    }
}

void Window::viewWillLeaveWindow(View& view)
{
    if (auto editing = firstResponder(); editing && editing->isDescendantOf(view))
        setFirstResponder(nullptr);
    if (!sequence_ || !sequence_->view->isDescendantOf(view))
        return;
    // Its touch sequence ends here: the view is told it was cancelled and hears no more.
    if (!sequence_->viewCancelled) {
        sequence_->viewCancelled = true;
        Touch touch = sequence_->touch;
        touch.phase = TouchPhase::cancelled;
        sequence_->view->touchesCancelled(touch);
    }
}

}  // namespace kit
