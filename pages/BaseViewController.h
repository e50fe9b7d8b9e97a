#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/HDResult.h"
#include "pages/EmptyVIew.h"
#include "pages/NavigationView.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"

// The page every game container derives from: its own navigation bar in place of the system one,
// a content view below it, the status bar, the portrait lock on every appearance, the placeholder
// a failed load puts up, and a toast and a loading overlay. The bar, side views and content view are
// made on first read. Main thread only, except showToast, showLoading and hideLoading, which any
// thread may call.
class BaseViewController : public kit::ViewController, public EmptyViewDelegate {
public:
    static std::shared_ptr<BaseViewController> create();

    virtual std::shared_ptr<kit::View> leftView();
    virtual void setLeftView(std::shared_ptr<kit::View> view) { _leftView = std::move(view); }
    virtual std::shared_ptr<kit::View> rightView();
    virtual void setRightView(std::shared_ptr<kit::View> view) { _rightView = std::move(view); }
    virtual std::shared_ptr<EmptyVIew> emptyView() const { return emptyView_; }
    virtual void setEmptyView(std::shared_ptr<EmptyVIew> view) { emptyView_ = std::move(view); }
    virtual std::shared_ptr<kit::View> hdContentView();
    virtual void setHdContentView(std::shared_ptr<kit::View> view) { _hdContentView = std::move(view); }
    virtual std::shared_ptr<NavigationView> hdNavigationBar();
    virtual void setHdNavigationBar(std::shared_ptr<NavigationView> bar) { _hdNavigationBar = std::move(bar); }
    virtual bool hiddenNavBar() const { return _hiddenNavBar.value_or(false); }
    // Takes the bar away and lets the content fill the view, or puts a bar back above the content.
    virtual void setHiddenNavBar(bool hidden);
    virtual bool isStatusBarHidden() const { return isStatusBarHidden_; }
    virtual void setIsStatusBarHidden(bool hidden);

    // Queued on the main queue: a text toast over the content view that leaves after 3 seconds.
    virtual void showToast(const std::string& message);
    // The same toast at once; main thread.
    void showToastNow(const std::string& message);
    // Queued on the main queue: a loading overlay in the view, and its removal.
    virtual void showLoading(const std::shared_ptr<kit::View>& view);
    virtual void hideLoading(const std::shared_ptr<kit::View>& view);

    // True for a success (any placeholder goes); otherwise puts up the placeholder the result calls for.
    virtual bool checkResult(const std::shared_ptr<HDResult>& result);
    virtual bool checkResult(const std::shared_ptr<HDResult>& result, const std::shared_ptr<kit::View>& view);
    virtual bool checkResult(const std::shared_ptr<HDResult>& result, const std::shared_ptr<kit::View>& view,
                             const kit::Rect& frame);
    // An empty list puts up the no-data placeholder; any other list takes the placeholder away.
    virtual void checkList(const std::vector<kit::Value>& list);
    virtual void checkList(const std::vector<kit::Value>& list, const std::shared_ptr<kit::View>& view,
                           const kit::Rect& frame);
    virtual void showEmptyView(EmptyTipType type, const std::shared_ptr<kit::View>& view);
    virtual void showEmptyView(EmptyTipType type, const std::shared_ptr<kit::View>& view, const kit::Rect& frame);
    virtual void removeEmptyView();

    // The placeholder's retry: nothing here; pages reload.
    void emptyViewRefreshWithSender(const std::shared_ptr<kit::Button>& sender) override;
    // The bar's back button: pops this page, animated, when it is on a navigation stack.
    virtual void leftBtnClickWithButton(const std::shared_ptr<kit::Button>& button);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    kit::UIStatusBarStyle preferredStatusBarStyle() const override { return kit::UIStatusBarStyleLightContent; }
    bool prefersStatusBarHidden() const override { return isStatusBarHidden_; }
    kit::UIStatusBarAnimation preferredStatusBarUpdateAnimation() const override { return kit::UIStatusBarAnimationSlide; }
    // Also titles the bar when there is a title.
    void setTitle(std::optional<std::string> title) override;

protected:
    BaseViewController() = default;

private:
    std::shared_ptr<NavigationView> _hdNavigationBar;
    std::optional<bool> _hiddenNavBar;
    std::shared_ptr<kit::View> _leftView;
    std::shared_ptr<kit::View> _rightView;
    std::shared_ptr<EmptyVIew> emptyView_;
    std::shared_ptr<kit::View> _hdContentView;
    bool isStatusBarHidden_ = false;
};
