/*
 * Builds a page's frame on demand and reports load results in it. The getters make the bar, its
 * side views and the content view on first use, and viewDidLoad brings them into the page.
 * setHiddenNavBar switches between content below the bar and content that fills the page. Results
 * pass through checkResult or checkList, which end in showEmptyView or removeEmptyView, so the
 * page holds at most one placeholder. Overlay calls hop to the main queue with weak references, so
 * a target that has gone is skipped.
 */
#include "pages/BaseViewController.h"

#include "common/AppShell.h"
#include "common/ScreenGeometry.h"
#include "common/Theme.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Hud.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/layout/ConstraintMaker.h"

namespace {

// Pages lock the interface to portrait whenever they come on screen.
void lockPortrait()
{
    // Without a shell the lock is skipped. GameContainerController uses the same value when a game
    // sets none, and 1 for landscape.
    if (auto app = appShell())
        app->setBlockRotation(2);
}

}  // namespace

std::shared_ptr<BaseViewController> BaseViewController::create()
{
    return std::shared_ptr<BaseViewController>(new BaseViewController);
}

// Lazily made parts.

std::shared_ptr<kit::View> BaseViewController::leftView()
{
    if (!_leftView) {
        auto back = kit::Button::create({0, 0, 25, 25});
        back->setImage(kit::Image::named("back_w"), kit::ControlStateNormal);
        // The target comes from shared_from_this(), so the first read must happen after create()
        // has put the page in a shared_ptr, not in a constructor.
        back->addTarget(std::static_pointer_cast<BaseViewController>(shared_from_this()),
                        &BaseViewController::leftBtnClickWithButton, kit::ControlEvent::touchUpInside);
        _leftView = back;
    }
    return _leftView;
}

std::shared_ptr<kit::View> BaseViewController::rightView()
{
    if (!_rightView)
        _rightView = kit::View::create();
    return _rightView;
}

std::shared_ptr<NavigationView> BaseViewController::hdNavigationBar()
{
    if (!_hdNavigationBar) {
        _hdNavigationBar = NavigationView::create({0, 0, screenWidth(), navigationBarHeight()});
        _hdNavigationBar->setBackgroundImage(kit::Image::named("topbar_bg"));
        // The side views are handed over once, when the bar is made. A later setLeftView or
        // setRightView changes the field but not this bar; the next bar built after
        // setHiddenNavBar(true) picks it up.
        _hdNavigationBar->setLeftView(leftView());
        _hdNavigationBar->setRightView(rightView());
    }
    return _hdNavigationBar;
}

std::shared_ptr<kit::View> BaseViewController::hdContentView()
{
    if (!_hdContentView) {
        _hdContentView = kit::View::create({0, 0, screenWidth(), screenHeight()});
        view()->addSubview(_hdContentView);
        // Reading the lower edge makes the bar if there is none, so the content has a bar to start
        // below even on the very first read.
        const double top = hdNavigationBar()->maxY();
        _hdContentView->remakeConstraints([top](kit::ConstraintMaker& make) {
            make.top().equalToSuperview().offset(top);
            make.left().bottom().right().equalToSuperview();
        });
    }
    return _hdContentView;
}

// Page set-up and appearance.

void BaseViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    view()->setBackgroundColor(pageBackgroundColor());
    // Puts the bar into the page and, on the way, makes the content view. A hidden state chosen
    // before loading is overwritten here, so a page that wants no bar must ask for that after this
    // method.
    setHiddenNavBar(false);
    hdContentView()->setBackgroundColor(pageBackgroundColor());
    // The content view may have been added after the bar and would then lie over it.
    view()->bringSubviewToFront(hdNavigationBar());
    setAutomaticallyAdjustsScrollViewInsets(false);
    lockPortrait();
}

void BaseViewController::viewWillAppear(bool animated)
{
    kit::ViewController::viewWillAppear(animated);
    // Repeated on each appearance because a game page shown in between may have set another lock
    // and switched the swipe back off; both are restored here.
    lockPortrait();
    if (auto navigation = navigationController()) {
        if (auto popGesture = navigation->interactivePopGestureRecognizer())
            popGesture->setEnabled(true);
    }
}

void BaseViewController::setIsStatusBarHidden(bool hidden)
{
    // The flag must be written first: the update request makes the system ask
    // prefersStatusBarHidden(), which reads it.
    isStatusBarHidden_ = hidden;
    setNeedsStatusBarAppearanceUpdate();
    kit::Application::shared().setStatusBarHidden(hidden, kit::UIStatusBarAnimationSlide);
}

void BaseViewController::setHiddenNavBar(bool hidden)
{
    _hiddenNavBar = hidden;
    if (hidden) {
        hdNavigationBar()->removeFromSuperview();
        // The bar's title goes with it. A read of hdNavigationBar() while hidden builds a new bar
        // outside the page, and setHiddenNavBar(false) later puts that one in.
        _hdNavigationBar.reset();
        hdContentView()->remakeConstraints([](kit::ConstraintMaker& make) { make.edges().equalToSuperview(); });
        return;
    }
    auto bar = hdNavigationBar();
    view()->addSubview(bar);
    bar->remakeConstraints([](kit::ConstraintMaker& make) {
        make.top().left().right().equalToSuperview();
        make.height().equalTo(navigationBarHeight());
    });
    // For a bar just made, this is 0 + navigationBarHeight(), the same height its constraint asks
    // for.
    const double top = bar->maxY();
    hdContentView()->remakeConstraints([top](kit::ConstraintMaker& make) {
        make.top().equalToSuperview().offset(top);
        make.left().bottom().right().equalToSuperview();
    });
}

void BaseViewController::setTitle(std::optional<std::string> title)
{
    kit::ViewController::setTitle(title);
    // An absent title leaves the bar's text as it was. While the bar is hidden, the text goes to
    // the bar that will be shown next.
    if (title)
        hdNavigationBar()->setTitle(*title);
}

// Overlays.

void BaseViewController::showToast(const std::string& message)
{
    // The block owns a copy of the message but not the page, so a page closed before the block
    // runs is released and shows no toast.
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    kit::MainQueue::async([weak, message] {
        if (auto self = std::static_pointer_cast<BaseViewController>(weak.lock()))
            self->showToastNow(message);
    });
}

void BaseViewController::showToastNow(const std::string& message)
{
    auto hud = kit::Hud::showHUDAddedTo(hdContentView(), true);
    hud->setMode(kit::HudModeText);
    hud->setLabelText(message);
    hud->setLabelFont(lightFont14());
    // Each toast is a new overlay; without this, hidden ones would pile up in the content view.
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hideAnimated(true, 3.0);
}

void BaseViewController::showLoading(const std::shared_ptr<kit::View>& view)
{
    std::weak_ptr<kit::View> weak = view;
    kit::MainQueue::async([weak] {
        auto target = weak.lock();
        if (!target)
            return;
        auto hud = kit::Hud::showHUDAddedTo(target, true);
        hud->setMode(kit::HudModeIndeterminate);
        hud->setLabelText("加载中...");
        hud->setLabelFont(lightFont12());
        hud->setLabelColor(loadingTextColor());
        hud->setRemoveFromSuperViewOnHide(true);
        hud->setBezelStyle(kit::HudBackgroundStyleSolidColor);
        // The box takes the page's background colour, so only the indicator and its text stand
        // out.
        hud->setBezelColor(pageBackgroundColor());
        hud->setBezelBackgroundColor(pageBackgroundColor());
        // The negative y lifts the box above the middle by one navigation row plus the bar height;
        // x is kept.
        hud->setOffset({hud->offset().x, -(navigationRowHeight + navigationBarHeight())});
    });
}

void BaseViewController::hideLoading(const std::shared_ptr<kit::View>& view)
{
    std::weak_ptr<kit::View> weak = view;
    // Show and hide use the same queue, so a hide called after a show also runs after it and finds
    // the overlay in place.
    kit::MainQueue::async([weak] {
        if (auto target = weak.lock())
            kit::Hud::hideHUDForView(target, true);
    });
}

// Results and placeholders.

bool BaseViewController::checkResult(const std::shared_ptr<HDResult>& result)
{
    auto content = hdContentView();
    return checkResult(result, content, {0, 0, content->width(), content->height()});
}

bool BaseViewController::checkResult(const std::shared_ptr<HDResult>& result, const std::shared_ptr<kit::View>& view)
{
    // The view is read for its size here, so it must not be null; the form with a frame leaves
    // that test to showEmptyView.
    return checkResult(result, view, {0, 0, view->width(), view->height()});
}

bool BaseViewController::checkResult(const std::shared_ptr<HDResult>& result, const std::shared_ptr<kit::View>& view,
                                     const kit::Rect& frame)
{
    if (!result) {
        kit::log::warn("checkResult: no result to check; showing the network error placeholder");
        showEmptyView(EmptyTipType::EMPTYTYPE_ANOMALY_NETWORK, view, frame);
        return false;
    }
    // Tested before the code, so a result marked as empty gets the no-data placeholder and false
    // even when its code is a success. An absent mark counts as not empty.
    if (result->noResult().value_or(false)) {
        showEmptyView(EmptyTipType::EMPTYTYPE_NO_DATA, view, frame);
        return false;
    }
    // An absent code matches none of the first three rows.
    const auto code = result->errorCode();
    if (code == HttpResponseCodeSuccess) {
        removeEmptyView();
        return true;
    }
    if (code == HttpResponseCodeErrorFailedConnect) {
        showEmptyView(EmptyTipType::EMPTYTYPE_NO_NETWORK, view, frame);
        return false;
    }
    if (code == HttpResponseCodeRechargeNoOpen) {
        showEmptyView(EmptyTipType::EMPTYTYPE_RECHARGE_NO_OPEN, view, frame);
        return false;
    }
    showEmptyView(EmptyTipType::EMPTYTYPE_ANOMALY_NETWORK, view, frame);
    return false;
}

void BaseViewController::checkList(const std::vector<kit::Value>& list)
{
    checkList(list, view(), view()->bounds());
}

void BaseViewController::checkList(const std::vector<kit::Value>& list, const std::shared_ptr<kit::View>& view,
                                   const kit::Rect& frame)
{
    if (list.empty())
        showEmptyView(EmptyTipType::EMPTYTYPE_NO_DATA, view, frame);
    else
        removeEmptyView();
}

void BaseViewController::showEmptyView(EmptyTipType type, const std::shared_ptr<kit::View>& view)
{
    showEmptyView(type, view, view->bounds());
}

void BaseViewController::showEmptyView(EmptyTipType type, const std::shared_ptr<kit::View>& view, const kit::Rect& frame)
{
    // Returns before the removal below, so a placeholder already on screen stays there.
    if (!view) {
        kit::log::warn("showEmptyView: no view to show the placeholder in");
        return;
    }
    // The old placeholder goes first; otherwise the new pointer would replace it and leave it in
    // its view with nothing to remove it by.
    removeEmptyView();
    emptyView_ = EmptyVIew::create(type, frame);
    emptyView_->setBackgroundColor(this->view()->backgroundColor());
    // The placeholder holds its delegate weakly, so page and placeholder don't keep each other
    // alive.
    emptyView_->setDelegate(std::static_pointer_cast<BaseViewController>(shared_from_this()));
    view->addSubview(emptyView_);
    // Needed when the placeholder goes straight into the page's own view, as from checkList(list):
    // added last, it would cover the bar.
    view->bringSubviewToFront(hdNavigationBar());
    // From here on the placeholder follows its parent's size, whatever frame it was made with.
    emptyView_->remakeConstraints([](kit::ConstraintMaker& make) { make.edges().equalToSuperview(); });
}

void BaseViewController::removeEmptyView()
{
    if (!emptyView_)
        return;
    emptyView_->removeFromSuperview();
    emptyView_.reset();
}

// Actions.

void BaseViewController::emptyViewRefreshWithSender(const std::shared_ptr<kit::Button>&) {}

void BaseViewController::leftBtnClickWithButton(const std::shared_ptr<kit::Button>&)
{
    if (auto navigation = navigationController())
        navigation->popViewController(true);
}
