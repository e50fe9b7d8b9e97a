#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Orientation.h"
#include "platform/ui/View.h"

namespace kit {

class NavigationController;

// Owns a screenful of views and hears when it comes and goes. The view is made on first access
// (loadView, then viewDidLoad). Children are owned; the parent is held weakly. Main thread only.
class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    static std::shared_ptr<ViewController> create();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool) {}
    virtual void viewDidAppear(bool) {}
    virtual void viewWillDisappear(bool) {}
    virtual void viewDidDisappear(bool) {}

    // Containers call these around showing or hiding a child's view; each pair calls will… then did….
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();

    virtual std::optional<std::string> title() const { return title_; }
    virtual void setTitle(std::optional<std::string> title);

    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(const std::shared_ptr<ViewController>&) {}
    virtual void didMoveToParentViewController(const std::shared_ptr<ViewController>&) {}
    // The nearest navigation controller among the ancestors.
    std::shared_ptr<NavigationController> navigationController() const;

    // Status bar and orientation preferences, read by the application.
    virtual UIStatusBarStyle preferredStatusBarStyle() const { return UIStatusBarStyleDefault; }
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual UIStatusBarAnimation preferredStatusBarUpdateAnimation() const { return UIStatusBarAnimationFade; }
    void setNeedsStatusBarAppearanceUpdate();
    virtual unsigned long supportedInterfaceOrientations() const { return UIInterfaceOrientationMaskPortrait; }
    virtual UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const
    {
        return UIInterfaceOrientationPortrait;
    }
    virtual bool shouldAutorotate() const { return true; }
    bool automaticallyAdjustsScrollViewInsets() const { return adjustsScrollViewInsets_; }
    void setAutomaticallyAdjustsScrollViewInsets(bool adjusts) { adjustsScrollViewInsets_ = adjusts; }

    // The controller whose status-bar preferences count: the top of a navigation stack, the
    // presented controller over its presenter.
    virtual std::shared_ptr<ViewController> childForStatusBarAppearance() const { return nullptr; }

protected:
    ViewController() = default;

private:
    std::shared_ptr<View> view_;
    std::optional<std::string> title_;
    std::weak_ptr<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;
    bool adjustsScrollViewInsets_ = true;
    std::optional<bool> appearing_;
    bool animatedTransition_ = false;
};

}  // namespace kit
