#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace kit {

std::shared_ptr<ViewController> ViewController::create()
{
    return std::shared_ptr<ViewController>(new ViewController);
}

ViewController::~ViewController() = default;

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
    if (appearing_ == isAppearing)
        return;
    appearing_ = isAppearing;
    animatedTransition_ = animated;
    if (isAppearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
}

void ViewController::endAppearanceTransition()
{
    if (!appearing_)
        return;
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
    if (view_) {
        if (auto window = view_->window())
            window->invalidate();
    }
}

}  // namespace kit
