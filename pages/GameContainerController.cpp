/*
 * Runs the frame around a game: settles its settings, lays out bar and content to match, starts
 * the load and redoes the layout when the device turns. viewDidLoad fills in absent settings
 * before layoutBars reads them. lockOrientationAndObserveDevice starts the turn handling; from
 * then on receiverNotification drives layoutBars and the floating button's rebuild.
 * _webHiddenNavBar, the status bar flag and GlobalWidth_ carry the state from one turn to the
 * next.
 */
#include "pages/GameContainerController.h"

#include <utility>

#include "common/AppShell.h"
#include "common/ScreenGeometry.h"
#include "pages/GamePageSupport.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Window.h"
#include "platform/ui/layout/ConstraintMaker.h"

using gamepage::turnDevice;

GameContainerController::GameContainerController(std::shared_ptr<GameModel> model)
    : _gameModel(model)
{
    // Without a model nothing is taken over, and viewDidLoad supplies the settings still absent.
    if (model) {
        _content = model->gameUrl.value_or("");
        _blockRotation = model->blockRotation;
        _webHiddenNavBar = model->webHiddenNavBar;
        gameType_ = model->key.value_or("");
    }
}

GameContainerController::~GameContainerController()
{
    // The observer's block holds the page weakly, so the registration doesn't keep the page alive
    // and this destructor can run to end it.
    stopObservingOrientation();
    removeGlobalButtons();
}

std::shared_ptr<GameContainerController> GameContainerController::self()
{
    return std::static_pointer_cast<GameContainerController>(shared_from_this());
}

double GameContainerController::statusBarHeight() const
{
    return isNotchedScreen() ? 44 : 20;
}

std::shared_ptr<kit::ProgressView> GameContainerController::progressView()
{
    if (!_progressView) {
        _progressView = makeProgressView();
        auto content = hdContentView();
        content->addSubview(_progressView);
        _progressView->makeConstraints([content](kit::ConstraintMaker& make) {
            // Tied to the content's top edge, so the bar moves along whenever layoutBars shifts
            // the content.
            make.top().equalTo(content->topAnchor());
            make.left().right().equalToSuperview();
            make.height().equalTo(2);
        });
    }
    return _progressView;
}

// Page set-up.

void GameContainerController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    if (!_content)
        _content = "";
    if (!_allScreen)
        _allScreen = false;
    if (!_blockRotation)
        _blockRotation = 2;
    if (!_webHiddenNavBar)
        _webHiddenNavBar = false;
    // Landscape overrides the model: with blockRotation 1 and webHiddenNavBar false, the bar is
    // still hidden and the content fills the whole page.
    if (*_blockRotation == 1)
        _webHiddenNavBar = true;
    // Must precede layoutBars, which reads the status bar flag to choose the content's top.
    setIsStatusBarHidden(*_blockRotation == 1);
    layoutBars(*_webHiddenNavBar);
    loadContent();
    didIssueFirstLoad();
    if (_gameModel)
        setTitle(_gameModel->gameName.value_or(""));
    // Comes after the game's name so that a hidden bar always ends with an empty title.
    if (*_webHiddenNavBar)
        setTitle("");
}

void GameContainerController::layoutBars(bool hidden)
{
    const double statusBar = statusBarHeight();
    auto content = hdContentView();
    if (hidden) {
        if (isStatusBarHidden()) {
            content->remakeConstraints([](kit::ConstraintMaker& make) { make.edges().equalToSuperview(); });
        } else {
            content->remakeConstraints([statusBar](kit::ConstraintMaker& make) {
                // Leaves the status bar's strip free: 44 points on a notched screen, 20 on others.
                make.top().equalToSuperview().offset(statusBar);
                make.left().bottom().right().equalToSuperview();
            });
        }
        if (!isStatusBarHidden() || hidesBackButtonOverFullView())
            leftView()->setHidden(true);
        // The bar stays in the page and is covered by the raised content. setHiddenNavBar would
        // drop it, and its title with it.
        view()->bringSubviewToFront(content);
        view()->layoutIfNeeded();
        return;
    }
    auto bar = hdNavigationBar();
    // The bar includes the status bar strip: 44 + 44 = 88 on a notched screen, 20 + 44 = 64
    // otherwise. Its inner row is pushed below that strip next.
    const double barHeight = isNotchedScreen() ? 88 : 64;
    bar->remakeConstraints([barHeight](kit::ConstraintMaker& make) {
        make.top().left().equalToSuperview();
        make.height().equalTo(barHeight);
        make.right().equalToSuperview();
    });
    bar->navigationBarView()->updateConstraints(
        [statusBar](kit::ConstraintMaker& make) { make.top().equalToSuperview().offset(statusBar); });
    if (_allScreen.value_or(false)) {
        content->remakeConstraints([](kit::ConstraintMaker& make) { make.edges().equalToSuperview(); });
    } else {
        const double top = bar->maxY();
        content->remakeConstraints([top](kit::ConstraintMaker& make) {
            make.top().equalToSuperview().offset(top);
            make.left().bottom().right().equalToSuperview();
        });
    }
    // With _allScreen the content runs beneath the bar, which has to lie on top to stay visible.
    view()->bringSubviewToFront(bar);
    view()->layoutIfNeeded();
}

void GameContainerController::emptyViewRefreshWithSender(const std::shared_ptr<kit::Button>&)
{
    loadContent();
}

void GameContainerController::reload()
{
    loadContent();
}

// The floating button.

void GameContainerController::setUpGlobalButton()
{
    const double width = view()->width();
    const double height = view()->height();
    // On a page of 375 by 667 the frame starts at x 335, y 313.5, so 40 of its 100 points lie
    // inside the right edge and 60 beyond it.
    const kit::Rect frame{width - 40, height / 2 - 20, 100, 100};
    const kit::Rect superFrame{0, 0, width, height};
    const auto delegate = std::static_pointer_cast<GlobalButtonDelegate>(self());
    std::shared_ptr<GlobalButton> button;
    // Every other type, an empty one included, gets the game button, whose spacing depends on the
    // status bar.
    if (gameType_ == "cp" || gameType_ == "ty") {
        lotteryButton_ = LKLotteryGlobalButton::create(frame, superFrame);
        lotteryButton_->setDelegate(delegate);
        button = lotteryButton_;
    } else {
        gameButton_ = LKGameGlobalButton::create(frame, superFrame);
        gameButton_->setDelegate(delegate);
        gameButton_->applySpacing(isStatusBarHidden());
        button = gameButton_;
    }
    didSetUpGlobalButton(button);
    // Remembers the width this button was placed for, which rebuildGlobalButtonIfWidthChanged
    // compares with.
    GlobalWidth_ = width;
}

void GameContainerController::removeGlobalButtons()
{
    if (lotteryButton_)
        lotteryButton_->removeFromSuperview();
    lotteryButton_.reset();
    if (gameButton_)
        gameButton_->removeFromSuperview();
    gameButton_.reset();
}

void GameContainerController::rebuildGlobalButtonIfWidthChanged()
{
    // No stored width means no button was ever set up. A turn from 375 to 667 rebuilds it; a
    // notice without a width change leaves it alone.
    if (!GlobalWidth_ || *GlobalWidth_ == view()->width())
        return;
    // The old buttons must leave their view before setUpGlobalButton overwrites a pointer to them.
    if (lotteryButton_)
        lotteryButton_->removeFromSuperview();
    if (gameButton_)
        gameButton_->removeFromSuperview();
    sweepStrayGlobalButtons();
    setUpGlobalButton();
}

// Orientation.

void GameContainerController::setSwipeBackEnabled(bool enabled)
{
    if (auto navigation = navigationController())
        if (auto gesture = navigation->interactivePopGestureRecognizer())
            gesture->setEnabled(enabled);
}

void GameContainerController::receiverNotification()
{
    switch (kit::Device::currentDevice().orientation()) {
    case kit::UIDeviceOrientationLandscapeRight:
        setIsStatusBarHidden(true);
        _webHiddenNavBar = true;
        layoutBars(true);
        if (disablesSwipeBackInLandscapeRight())
            setSwipeBackEnabled(false);
        rebuildGlobalButtonIfWidthChanged();
        return;
    case kit::UIDeviceOrientationLandscapeLeft:
        setIsStatusBarHidden(true);
        layoutBars(true);
        setSwipeBackEnabled(false);
        return;
    case kit::UIDeviceOrientationPortrait:
        // A game locked to landscape ignores portrait. Without a model,
        // followsPortraitWithoutModel() decides.
        if (_gameModel ? _gameModel->blockRotation == 1 : !followsPortraitWithoutModel())
            return;
        setIsStatusBarHidden(false);
        // Returns to the model's own choice, as landscape may have forced true; without a model
        // the bar is shown.
        _webHiddenNavBar = _gameModel && _gameModel->webHiddenNavBar;
        layoutBars(*_webHiddenNavBar);
        rebuildGlobalButtonIfWidthChanged();
        return;
    // Positions such as face up say nothing about the interface, so the last layout stays.
    default:
        return;
    }
}

void GameContainerController::lockOrientationAndObserveDevice()
{
    setSwipeBackEnabled(false);
    if (auto app = appShell())
        app->setBlockRotation(_blockRotation.value_or(2));
    // Device and interface name landscape from opposite sides: a device at LandscapeLeft shows the
    // interface at LandscapeRight, which preferredInterfaceOrientationForPresentation() returns
    // for the same setting.
    if (_blockRotation == 1)
        turnDevice(kit::UIDeviceOrientationLandscapeLeft);
    // Repeated calls keep the one registration; a second would handle every turn twice.
    if (!orientationObserver_) {
        std::weak_ptr<GameContainerController> weak = self();
        orientationObserver_ = kit::NotificationCenter::defaultCenter().addObserver(
            kit::UIDeviceOrientationDidChangeNotification, nullptr, [weak](const kit::Notification&) {
                if (auto page = weak.lock())
                    page->receiverNotification();
            });
    }
}

void GameContainerController::stopObservingOrientation()
{
    if (orientationObserver_)
        kit::NotificationCenter::defaultCenter().removeObserver(*orientationObserver_);
    // Clearing the token lets a later lockOrientationAndObserveDevice register again and makes a
    // second stop harmless.
    orientationObserver_.reset();
}

kit::UIInterfaceOrientation GameContainerController::preferredInterfaceOrientationForPresentation() const
{
    return _blockRotation == 1 ? kit::UIInterfaceOrientationLandscapeRight : kit::UIInterfaceOrientationPortrait;
}

// Leaving.

void GameContainerController::viewDidDisappear(bool animated)
{
    BaseViewController::viewDidDisappear(animated);
    removeGlobalButtons();
    // Runs on every disappearance, also when another page merely covers this one, and after the
    // buttons are gone.
    if (backReactCallback_)
        backReactCallback_();
}

void GameContainerController::goBackHome()
{
    // The queued block doesn't keep the page alive, so leavePage may receive a pointer that has
    // expired.
    kit::MainQueue::async([page = weak_from_this()] { gamepage::leavePage(page); });
}
