#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/ObserverSlot.h"
#include "platform/ui/ViewController.h"

namespace kit {

class GestureRecognizerDelegate;
class PanGestureRecognizer;

// A stack of controllers, the top one's view filling the navigation view. Push and pop call the
// appearance methods in the phone's order: the leaving controller's will-disappear, the arriving
// one's will-appear, then (after the slide when animated) did-disappear and did-appear.
class NavigationController : public ViewController {
public:
    static std::shared_ptr<NavigationController> create(const std::shared_ptr<ViewController>& root);

    void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    std::shared_ptr<ViewController> popViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    std::shared_ptr<ViewController> topViewController() const;
    // The top controller, or what it presents.
    std::shared_ptr<ViewController> visibleViewController() const;

    bool isNavigationBarHidden() const { return navigationBarHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    // A drag from the left edge that pops the top controller; off while the stack has one controller.
    std::shared_ptr<PanGestureRecognizer> interactivePopGestureRecognizer() const { return popGesture_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    std::shared_ptr<ViewController> childForStatusBarAppearance() const override { return topViewController(); }
    unsigned long supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override;

    // Told of every push and pop in the process: the action ("push", "pop", "popToRoot"), the
    // controller that arrives or leaves, and whether it is animated.
    static ObserverSlot<const std::string&, const ViewController&, bool>& transitions();

    static constexpr double transitionDuration = 0.35;
    static constexpr double edgeWidth = 20;

private:
    NavigationController() = default;
    void transition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                    bool animated, bool forward, std::function<void()> done);
    void handlePopGesture();
    static void fillContainer(const std::shared_ptr<View>& view);

    std::vector<std::shared_ptr<ViewController>> stack_;
    bool navigationBarHidden_ = false;
    std::shared_ptr<PanGestureRecognizer> popGesture_;
    std::shared_ptr<GestureRecognizerDelegate> popGestureDelegate_;
};

}  // namespace kit
