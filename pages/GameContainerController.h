#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/GameModel.h"
#include "pages/BaseViewController.h"
#include "pages/GlobalButtonDelegate.h"
#include "pages/LKGameGlobalButton.h"
#include "pages/LKLotteryGlobalButton.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ProgressView.h"

// What the two game containers (the modern WKWebViewController and the legacy HDWebController) share:
// the game model's parameters, the bar layout with or without the navigation bar, the progress bar
// over the content, the floating button and its rebuild when the page's width changes, the page's
// orientation lock and the device's turns, and the callback each time the page's view has
// disappeared. Each container brings its own web view and its own content load; where the two
// behave differently, a hook at the end of the class names the difference. Main thread only.
class GameContainerController : public BaseViewController, public GlobalButtonDelegate {
public:
    ~GameContainerController() override;

    using BackReactCallback = std::function<void()>;
    const BackReactCallback& backReactCallback() const { return backReactCallback_; }
    void setBackReactCallback(BackReactCallback callback) { backReactCallback_ = std::move(callback); }

    // Made on first read.
    std::shared_ptr<kit::ProgressView> progressView();

    const std::optional<std::string>& content() const { return _content; }
    std::optional<bool> allScreen() const { return _allScreen; }
    std::optional<std::int64_t> blockRotation() const { return _blockRotation; }
    std::optional<bool> webHiddenNavBar() const { return _webHiddenNavBar; }
    const std::shared_ptr<LKLotteryGlobalButton>& lotteryButton() const { return lotteryButton_; }
    const std::shared_ptr<LKGameGlobalButton>& gameButton() const { return gameButton_; }
    std::optional<double> GlobalWidth() const { return GlobalWidth_; }
    const std::optional<std::string>& gameType() const { return gameType_; }
    const std::shared_ptr<GameModel>& gameModel() const { return _gameModel; }

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    kit::UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;

    // The floating button's home and refresh taps.
    void goBackHome() override;
    void reload() override;
    // The placeholder's retry: the content load.
    void emptyViewRefreshWithSender(const std::shared_ptr<kit::Button>& sender) override;
    // The device has turned.
    void receiverNotification();

protected:
    // Takes the model's parameters; a null model leaves every one unset.
    explicit GameContainerController(std::shared_ptr<GameModel> model);
    double statusBarHeight() const;
    void layoutBars(bool hidden);
    void setUpGlobalButton();
    void rebuildGlobalButtonIfWidthChanged();
    void removeGlobalButtons();
    void setSwipeBackEnabled(bool enabled);
    // On appearing: the page's orientation lock, landscape for a landscape page, and the device's turns.
    void lockOrientationAndObserveDevice();
    void stopObservingOrientation();

    // The container's own content load into its own web view.
    virtual void loadContent() = 0;
    // A progress view in the container's colours; placed over the content here.
    virtual std::shared_ptr<kit::ProgressView> makeProgressView() const = 0;

    // Where the containers differ.
    // Right after viewDidLoad's content load.
    virtual void didIssueFirstLoad() {}
    // Whether the bar layout without the bar hides the back button also when the content fills the
    // whole view (status bar hidden); it always does when the status bar shows.
    virtual bool hidesBackButtonOverFullView() const = 0;
    // Whether turning to landscape right (orientation 4) disables the swipe-back gesture.
    virtual bool disablesSwipeBackInLandscapeRight() const = 0;
    // Whether a page without a game model follows the device back to portrait.
    virtual bool followsPortraitWithoutModel() const = 0;
    // A floating button has just been made (it is already in the application window).
    virtual void didSetUpGlobalButton(const std::shared_ptr<GlobalButton>&) {}
    // The rebuild after a width change, before the new button is made: more buttons to take away.
    virtual void sweepStrayGlobalButtons() {}

private:
    std::shared_ptr<GameContainerController> self();

    std::optional<std::string> _content;
    std::optional<bool> _allScreen;
    std::optional<std::int64_t> _blockRotation;
    std::optional<bool> _webHiddenNavBar;
    std::shared_ptr<GameModel> _gameModel;
    std::shared_ptr<kit::ProgressView> _progressView;
    std::shared_ptr<LKLotteryGlobalButton> lotteryButton_;
    std::shared_ptr<LKGameGlobalButton> gameButton_;
    std::optional<double> GlobalWidth_;
    std::optional<std::string> gameType_;
    BackReactCallback backReactCallback_;
    std::optional<kit::NotificationCenter::ObserverToken> orientationObserver_;
};
