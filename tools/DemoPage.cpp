/*
 * Shows a page with a centred label and adds a floating button once the page has appeared, because
 * the button's frame is computed from the view's size at that moment. The page makes itself the
 * button's delegate; going home removes the button and pops the page, and reloading shows a toast.
 */
#include "tools/DemoPage.h"

#include "pages/LKGameGlobalButton.h"
#include "pages/LKLotteryGlobalButton.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/layout/ConstraintMaker.h"

std::shared_ptr<DemoPage> DemoPage::create(std::string title, bool lottery)
{
    return std::shared_ptr<DemoPage>(new DemoPage(std::move(title), lottery));
}

void DemoPage::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(demoTitle_);
    auto note = kit::Label::create();
    note->setText("游戏页面");
    note->setTextAlignment(kit::TextAlignment::center);
    note->setTextColor({0.6, 0.6, 0.6, 1});
    hdContentView()->addSubview(note);
    note->makeConstraints([](kit::ConstraintMaker& make) {
        make.center().equalToSuperview();
        make.width().equalTo(200);
        make.height().equalTo(30);
    });
}

void DemoPage::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    // The page can appear more than once, for instance after a page above it is popped; the first
    // button is kept.
    if (floatingButton_)
        return;
    // Placed as the game containers place theirs: right side, half-way down the page.
    const double w = view()->width();
    const double h = view()->height();
    // In a 375 by 667 view the origin is (335, 313.5), so 40 points of the frame's width lie
    // inside the right edge and 60 beyond it.
    const kit::Rect frame{w - 40, h / 2 - 20, 100, 100};
    const kit::Rect area{0, 0, w, h};
    auto self = std::static_pointer_cast<DemoPage>(shared_from_this());
    if (lottery_) {
        floatingButton_ = LKLotteryGlobalButton::create(frame, area);
    } else {
        floatingButton_ = LKGameGlobalButton::create(frame, area);
        floatingButton_->applySpacing(isStatusBarHidden());
    }
    floatingButton_->setDelegate(std::static_pointer_cast<GlobalButtonDelegate>(self));
    if (auto window = view()->window())
        window->bringSubviewToFront(floatingButton_);
}

void DemoPage::goBackHome()
{
    // The button is raised in the window, not in this page's view, so it is removed explicitly
    // before the pop.
    if (floatingButton_)
        floatingButton_->removeFromSuperview();
    if (auto navigation = navigationController())
        navigation->popViewController(true);
}

void DemoPage::reload()
{
    showToast("刷新");
}
