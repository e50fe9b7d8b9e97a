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

// How a presented controller covers its presenter. Full screen tells the presenter it disappears and
// lets the presented controller decide the status bar; over full screen (alerts) leaves the
// presenter on screen as it is.
enum UIModalPresentationStyle : long {
    UIModalPresentationFullScreen = 0,
    UIModalPresentationOverFullScreen = 5,
};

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
    // A begin that changes nothing (already appearing, or already gone) makes its end do nothing too.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();

    // Presentation. The presented controller's view goes on top of everything in the presenter's
    // window, filling it (and following it when the window turns); animated, it slides up over
    // presentationDuration. The presenter owns what it presents; completion runs once it is shown.
    // Refused, with a log line and no completion, when this controller's view is in no window, when
    // it already presents something, or when the controller is shown elsewhere.
    void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this controller presents, or, when it presents nothing, this controller from its
    // presenter; everything presented above goes with it. The links are cut at once, so a new
    // presentation can start while the old view is still leaving. With nothing to dismiss the
    // completion still runs, later on the main queue.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
    UIModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(UIModalPresentationStyle style) { presentationStyle_ = style; }
    static constexpr double presentationDuration = 0.3;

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

    // Gives the controller a view made elsewhere; loadView and viewDidLoad then never run.
    void setView(std::shared_ptr<View> view) { view_ = std::move(view); }

protected:
    ViewController() = default;
    // Moves this controller's view in (presenting) or out when an animated presentation or dismissal
    // runs; calls done once at the end. The default slides it up from below the window and back down.
    virtual void animatePresentation(bool presenting, std::function<void()> done);

private:
    // A presented view leaves the window with the edge constraints presentation gave it.
    void takeViewOffWindow();

    std::shared_ptr<View> view_;
    std::optional<std::string> title_;
    std::weak_ptr<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;
    bool adjustsScrollViewInsets_ = true;
    std::optional<bool> appearing_;
    bool transitionPending_ = false;
    bool animatedTransition_ = false;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    UIModalPresentationStyle presentationStyle_ = UIModalPresentationFullScreen;
};

}  // namespace kit
