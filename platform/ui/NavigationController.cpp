#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/layout/ConstraintMaker.h"

namespace kit {
namespace {

// The pop gesture only takes touches that start at the left edge, as on the phone.
struct LeftEdgeOnly final : GestureRecognizerDelegate {
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch) override
    {
        auto view = recognizer.view();
        return view && touch.locationIn(view.get()).x <= NavigationController::edgeWidth;
    }
};

}  // namespace

std::shared_ptr<NavigationController> NavigationController::create(const std::shared_ptr<ViewController>& root)
{
    std::shared_ptr<NavigationController> navigation(new NavigationController);
    if (root) {
        navigation->addChildViewController(root);
        navigation->stack_.push_back(root);
        root->didMoveToParentViewController(navigation);
    }
    return navigation;
}

void NavigationController::viewDidLoad()
{
    ViewController::viewDidLoad();
    popGesture_ = PanGestureRecognizer::create();
    popGesture_->addTarget(std::static_pointer_cast<NavigationController>(shared_from_this()),
                           &NavigationController::handlePopGesture);
    popGesture_->setEnabled(stack_.size() > 1);
    popGestureDelegate_ = std::make_shared<LeftEdgeOnly>();
    popGesture_->setDelegate(popGestureDelegate_);
    view()->addGestureRecognizer(popGesture_);
    if (auto top = topViewController()) {
        auto topView = top->view();
        topView->setFrame(view()->bounds());
        view()->addSubview(topView);
        fillContainer(topView);
    }
}

ObserverSlot<const std::string&, const ViewController&, bool>& NavigationController::transitions()
{
    static ObserverSlot<const std::string&, const ViewController&, bool> slot;
    return slot;
}

// The top controller's view fills the navigation view whatever size it takes, also when the
// navigation view was made before the window had its size.
void NavigationController::fillContainer(const std::shared_ptr<View>& view)
{
    view->remakeConstraints([](ConstraintMaker& make) { make.edges().equalToSuperview(); });
}

std::shared_ptr<ViewController> NavigationController::topViewController() const
{
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const
{
    // What this stack or its top controller presents covers the top; the last of a chain shows.
    auto presented = presentedViewController();
    if (!presented) {
        if (auto top = topViewController())
            presented = top->presentedViewController();
    }
    if (!presented)
        return topViewController();
    while (auto above = presented->presentedViewController())
        presented = above;
    return presented;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    navigationBarHidden_ = hidden;
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool animated)
{
    if (!controller || controller->parentViewController().get() == this) {
        log::warn("navigation: refused to push a controller that is already on the stack");
        return;
    }
    auto from = topViewController();
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    transitions().notify("push", *controller, animated);
    addChildViewController(controller);
    stack_.push_back(controller);
    if (popGesture_)
        popGesture_->setEnabled(true);
    transition(from, controller, animated, true, [controller, self] {
        // Popped again before its slide ended: it has left instead.
        if (std::find(self->stack_.begin(), self->stack_.end(), controller) != self->stack_.end())
            controller->didMoveToParentViewController(self);
    });
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated)
{
    if (stack_.size() < 2)
        return nullptr;
    auto popped = stack_.back();
    stack_.pop_back();
    transitions().notify("pop", *popped, animated);
    if (popGesture_)
        popGesture_->setEnabled(stack_.size() > 1);
    popped->willMoveToParentViewController(nullptr);
    transition(popped, topViewController(), animated, false, [popped] { popped->removeFromParentViewController(); });
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated)
{
    std::vector<std::shared_ptr<ViewController>> popped;
    if (stack_.size() < 2)
        return popped;
    auto top = stack_.back();
    transitions().notify("popToRoot", *top, animated);
    popped.assign(stack_.begin() + 1, stack_.end());
    stack_.resize(1);
    if (popGesture_)
        popGesture_->setEnabled(false);
    for (const auto& controller : popped)
        controller->willMoveToParentViewController(nullptr);
    transition(top, topViewController(), animated, false, [popped] {
        for (const auto& controller : popped)
            controller->removeFromParentViewController();
    });
    return popped;
}

void NavigationController::transition(const std::shared_ptr<ViewController>& from,
                                      const std::shared_ptr<ViewController>& to, bool animated, bool forward,
                                      std::function<void()> done)
{
    const bool onScreen = isViewLoaded() && view()->window() != nullptr;
    if (!isViewLoaded()) {
        done();
        return;
    }
    auto container = view();
    auto toView = to->view();
    toView->setFrame(container->bounds());
    if (onScreen) {
        if (from)
            from->beginAppearanceTransition(false, animated);
        to->beginAppearanceTransition(true, animated);
    }
    // A page that locks the orientation turns the interface as it appears or leaves, so the container
    // may have turned since: the arriving view takes its size now, not at the next layout pass, so what
    // the page places from its own size (its floating button) is placed on the turned screen.
    const Rect bounds = container->bounds();
    toView->setFrame(bounds);
    if (forward || !from)
        container->addSubview(toView);
    else
        container->insertSubview(toView, 0);
    fillContainer(toView);
    toView->layoutIfNeeded();

    std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(shared_from_this());
    auto finish = [weak, from, to, container, onScreen, done = std::move(done)] {
        // A later transition may have brought the leaving page back on top while this one slid; it stays.
        auto self = weak.lock();
        const bool fromIsBack = self && self->topViewController() == from;
        if (from && !fromIsBack && from->isViewLoaded() && from->view()->superview() == container)
            from->view()->removeFromSuperview();
        if (onScreen) {
            if (from)
                from->endAppearanceTransition();
            to->endAppearanceTransition();
        }
        done();
    };
    if (!animated || !onScreen || !from) {
        finish();
        return;
    }
    // Slide: the arriving view comes in from the right on a push; the leaving one goes out on a pop.
    auto moving = forward ? toView : from->view();
    const Rect offscreen = bounds.offsetBy(bounds.width(), 0);
    if (forward)
        moving->setFrame(offscreen);
    View::animate(
        transitionDuration, [moving, forward, bounds, offscreen] { moving->setFrame(forward ? bounds : offscreen); },
        [finish](bool) { finish(); });
}

void NavigationController::handlePopGesture()
{
    if (!popGesture_ || popGesture_->state() != GestureState::ended)
        return;
    const double width = isViewLoaded() ? view()->bounds().width() : 0;
    if (popGesture_->translationInView(nullptr).x > width / 3)
        popViewController(true);
}

void NavigationController::viewWillAppear(bool animated)
{
    if (auto top = topViewController())
        top->beginAppearanceTransition(true, animated);
}

void NavigationController::viewDidAppear(bool)
{
    if (auto top = topViewController())
        top->endAppearanceTransition();
}

void NavigationController::viewWillDisappear(bool animated)
{
    if (auto top = topViewController())
        top->beginAppearanceTransition(false, animated);
}

void NavigationController::viewDidDisappear(bool)
{
    if (auto top = topViewController())
        top->endAppearanceTransition();
}

unsigned long NavigationController::supportedInterfaceOrientations() const
{
    auto top = topViewController();
    return top ? top->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}

bool NavigationController::shouldAutorotate() const
{
    auto top = topViewController();
    return top ? top->shouldAutorotate() : true;
}

}  // namespace kit
