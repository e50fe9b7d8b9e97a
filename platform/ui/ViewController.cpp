/*
 * Gives a screen its view on demand, its appearance callbacks, its place in a tree of children,
 * and modal presentation. Showing or hiding is bracketed by beginAppearanceTransition and
 * endAppearanceTransition, which share appearing_ and transitionPending_ to drop repeats.
 * Presenting links two controllers, adds the new view to the presenter's window and ends the
 * transitions once the slide is over. Dismissing cuts the links first, then lets a closure hold
 * the leaving controllers until their views are gone.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/layout/ConstraintMaker.h"

namespace kit {

std::shared_ptr<ViewController> ViewController::create()
{
    return std::shared_ptr<ViewController>(new ViewController);
}

ViewController::~ViewController() = default;

// view_ is already set when viewDidLoad runs, so view() can be called there. A loadView override
// must hand over its view with setView() before reading view(), which would otherwise call
// loadView again; if it sets none, a plain view stands in.
std::shared_ptr<View> ViewController::view()
{
    if (!view_) {
        loadView();
        if (!view_)
            view_ = View::create();
        viewDidLoad();
    }
    return view_;
}

void ViewController::loadView()
{
    auto window = Window::keyWindow();
    view_ = View::create(window ? window->bounds() : Rect{});
}

void ViewController::beginAppearanceTransition(bool isAppearing, bool animated)
{
    // appearing_ is unset until the first begin, so that one passes in either direction. A
    // reversal midway wins: begin(true), begin(false) and two ends give viewWillAppear,
    // viewWillDisappear and a single viewDidDisappear, as the first end clears transitionPending_.
    if (appearing_ == isAppearing)
        return;
    appearing_ = isAppearing;
    transitionPending_ = true;
    animatedTransition_ = animated;
    if (isAppearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
}

void ViewController::endAppearanceTransition()
{
    if (!appearing_ || !transitionPending_)
        return;
    transitionPending_ = false;
    if (*appearing_)
        viewDidAppear(animatedTransition_);
    else
        viewDidDisappear(animatedTransition_);
}

void ViewController::setTitle(std::optional<std::string> title)
{
    title_ = std::move(title);
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child)
{
    if (!child || child.get() == this)
        return;
    if (child->parentViewController().get() == this)
        return;
    // Leaving the old parent first keeps a child out of two children_ lists;
    // willMoveToParentViewController then runs before the new link exists.
    child->removeFromParentViewController();
    child->willMoveToParentViewController(shared_from_this());
    children_.push_back(child);
    child->parent_ = weak_from_this();
}

void ViewController::removeFromParentViewController()
{
    auto parent = parentViewController();
    if (!parent)
        return;
    // The parent's list may hold the last reference to this controller, so self keeps it alive
    // through the erase and the lines after it.
    auto self = shared_from_this();
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

std::shared_ptr<NavigationController> ViewController::navigationController() const
{
    for (auto parent = parentViewController(); parent; parent = parent->parentViewController()) {
        if (auto navigation = std::dynamic_pointer_cast<NavigationController>(parent))
            return navigation;
    }
    return nullptr;
}

void ViewController::setNeedsStatusBarAppearanceUpdate()
{
    Application::shared().updateStatusBarAppearance();
}

// Presentation.

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           std::function<void()> completion)
{
    if (!controller || controller.get() == this) {
        log::warn("view controller: refused to present no controller, or a controller over itself");
        return;
    }
    if (controller->presentingViewController() || controller->parentViewController()
        || (controller->isViewLoaded() && controller->view_->superview())) {
        log::warn("view controller: refused to present a controller that is already shown elsewhere");
        return;
    }
    if (presented_) {
        log::warn("view controller: refused to present a controller while already presenting another");
        return;
    }
    // Reads view_ and not view(), so a controller without a view is refused without loading one.
    auto window = view_ ? view_->window() : nullptr;
    if (!window) {
        log::warn("view controller: refused to present from a controller whose view is in no window");
        return;
    }

    presented_ = controller;
    controller->presenting_ = weak_from_this();
    const bool fullScreen = controller->modalPresentationStyle() == UIModalPresentationFullScreen;
    if (fullScreen)
        beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);

    auto presentedView = controller->view();
    presentedView->setFrame(window->bounds());
    window->addSubview(presentedView);
    // Tied to the window's edges, so it follows the window when the interface turns.
    presentedView->remakeConstraints([](ConstraintMaker& make) { make.edges().equalToSuperview(); });

    // The closure keeps neither controller alive while the slide runs, and completion is called
    // even if both are gone. Without animation it runs right here, so completion comes before
    // presentViewController returns.
    auto finish = [weakSelf = weak_from_this(), weakPresented = std::weak_ptr(controller), fullScreen,
                   completion = std::move(completion)] {
        auto self = weakSelf.lock();
        if (self && fullScreen)
            self->endAppearanceTransition();
        if (auto presented = weakPresented.lock())
            presented->endAppearanceTransition();
        if (completion)
            completion();
    };
    if (animated)
        controller->animatePresentation(true, std::move(finish));
    else
        finish();
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    // If A presents B and B presents C, A's dismiss takes B and C away, B's takes only C, and C,
    // presenting nothing, goes through its presenter B.
    auto presenter = presented_ ? shared_from_this() : presentingViewController();
    if (!presenter) {
        log::info("view controller: nothing to dismiss");
        if (completion)
            MainQueue::async(std::move(completion));
        return;
    }
    std::vector<std::shared_ptr<ViewController>> leaving;
    for (auto controller = presenter->presented_; controller; controller = controller->presented_)
        leaving.push_back(controller);
    // leaving holds strong references, so clearing presented_ destroys none of them. The links go
    // before the appearance calls, so a leaving controller's presentingViewController() is already
    // null in viewWillDisappear.
    for (const auto& controller : leaving) {
        controller->presenting_.reset();
        controller->presented_.reset();
    }
    presenter->presented_.reset();

    // The lowest one was presented directly by the presenter, so its style decides whether the
    // presenter was told it disappeared and must now hear that it appears.
    const bool fullScreen = leaving.front()->modalPresentationStyle() == UIModalPresentationFullScreen;
    auto top = leaving.back();
    for (const auto& controller : leaving)
        controller->beginAppearanceTransition(false, animated);
    if (fullScreen)
        presenter->beginAppearanceTransition(true, animated);
    // Only the top one is seen leaving; those beneath it go at once.
    for (const auto& controller : leaving) {
        if (controller != top)
            controller->takeViewOffWindow();
    }

    // Nothing else owns the leaving controllers now; the transition keeps them until they have left,
    // so each still hears that it disappeared and its view leaves the window.
    auto finish = [presenter, leaving, top, fullScreen, completion = std::move(completion)] {
        top->takeViewOffWindow();
        for (const auto& controller : leaving)
            controller->endAppearanceTransition();
        if (fullScreen)
            presenter->endAppearanceTransition();
        if (completion)
            completion();
    };
    if (animated && top->isViewLoaded() && top->view_->window())
        top->animatePresentation(false, std::move(finish));
    else
        finish();
}

void ViewController::takeViewOffWindow()
{
    // Tests view_ directly, as view() would load a view just to remove it.
    if (!view_)
        return;
    view_->removeFromSuperview();
    view_->remakeConstraints([](ConstraintMaker&) {});
}

void ViewController::animatePresentation(bool presenting, std::function<void()> done)
{
    auto moving = view();
    auto container = moving->superview();
    const Rect bounds = container ? container->bounds() : moving->frame();
    // With bounds at y 0 and height 500, below starts at y 500, just under the container.
    // Presenting jumps there first to give the slide its start; dismissing slides from the frame
    // the view has now.
    const Rect below = bounds.offsetBy(0, bounds.height());
    if (presenting)
        moving->setFrame(below);
    View::animate(
        presentationDuration, [&] { moving->setFrame(presenting ? bounds : below); },
        [done = std::move(done)](bool) { done(); });
}

}  // namespace kit
