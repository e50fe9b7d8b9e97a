/*
 * Turns a placeholder kind into a picture, a text and a button through one table, then stacks them
 * in a column hung from the picture. create() sets the frame and then runs setupTip, after which
 * setTipArray may replace the texts. A tap goes to the weakly held delegate and is dropped if that
 * has gone.
 */
#include "pages/EmptyVIew.h"

#include "common/ScreenGeometry.h"
#include "common/Theme.h"
#include "platform/ui/layout/ConstraintMaker.h"

namespace {

// One row of the table. The pointers refer to string literals, so they stay valid however long a
// row is kept.
struct Tip {
    const char* picture;
    const char* text;
    bool showsButton;
    const char* buttonTitle;
};

Tip tipFor(EmptyTipType type)
{
    switch (type) {
    case EmptyTipType::EMPTYTYPE_NO_DATA: return {"zanwujilu", "暂无内容", false, "点击刷新"};
    case EmptyTipType::EMPTYTYPE_NO_NETWORK: return {"zanwuwangluo", "网络未连接", false, "点击刷新"};
    case EmptyTipType::EMPTYTYPE_ANOMALY_NETWORK: return {"wanglouyichang", "网络异常", true, "点击刷新"};
    case EmptyTipType::EMPTYTYPE_RECHARGE_NO_OPEN: return {"zhanweikaifang", "未开放支付通道", true, "联系客服"};
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new kind lacks a row.
    return {"zanwujilu", "暂无内容", false, "点击刷新"};
}

}  // namespace

std::shared_ptr<EmptyVIew> EmptyVIew::create(EmptyTipType type, const kit::Rect& frame)
{
    std::shared_ptr<EmptyVIew> view(new EmptyVIew);
    view->initWithFrame(frame);
    // Must wait until the shared_ptr exists, because setupTip calls shared_from_this() for the
    // button's target; the constructor could not do this.
    view->setupTip(type);
    return view;
}

void EmptyVIew::setupTip(EmptyTipType type)
{
    tipButton_->setTitle("点击刷新", kit::ControlStateNormal);
    const Tip tip = tipFor(type);
    tipButton_->setHidden(!tip.showsButton);
    // Only this kind takes its title from the table; editing buttonTitle in another row changes
    // nothing on screen.
    if (type == EmptyTipType::EMPTYTYPE_RECHARGE_NO_OPEN)
        tipButton_->setTitle(tip.buttonTitle, kit::ControlStateNormal);

    tipPictureView_->setImage(kit::Image::named(tip.picture));
    addSubview(tipPictureView_);
    tipPictureView_->remakeConstraints([](kit::ConstraintMaker& make) {
        make.centerX().equalToSuperview();
        // Measured from the middle, the picture runs from 133 above to 17 below (-58 plus or minus
        // 75), the main text from 47 to 67 and the button from 97 to 137.
        make.centerY().equalToSuperview().offset(-58);
        make.height().equalTo(150);
        make.width().equalTo(209);
    });

    tipStringLabel_->setText(tip.text);
    tipStringLabel_->setNumberOfLines(2);
    tipStringLabel_->setTextAlignment(kit::TextAlignment::center);
    tipStringLabel_->setFont(lightFont16());
    tipStringLabel_->setTextColor(placeholderTextColor());
    addSubview(tipStringLabel_);
    tipStringLabel_->remakeConstraints([this](kit::ConstraintMaker& make) {
        make.centerX().equalToSuperview();
        make.top().equalTo(tipPictureView_->bottomAnchor()).offset(30);
        make.height().equalTo(20);
        make.width().equalTo(screenWidth() - 50);
    });

    tipSubStringLabel_->setTextAlignment(kit::TextAlignment::center);
    tipSubStringLabel_->setFont(lightFont14());
    tipSubStringLabel_->setTextColor(placeholderSubTextColor());
    addSubview(tipSubStringLabel_);
    tipSubStringLabel_->setHidden(true);
    tipSubStringLabel_->remakeConstraints([this](kit::ConstraintMaker& make) {
        make.centerX().equalToSuperview();
        make.top().equalTo(tipStringLabel_->bottomAnchor()).offset(20);
        make.height().equalTo(18);
        make.width().equalTo(screenWidth() - 50);
    });

    tipButton_->titleLabel()->setFont(kit::Font::systemFont(14));
    tipButton_->layer().masksToBounds = true;
    tipButton_->layer().cornerRadius = 6;
    tipButton_->setTitleColor(kit::Color::white(), kit::ControlStateNormal);
    tipButton_->setTitleColor(kit::Color::white(), kit::ControlStateHighlighted);
    tipButton_->setBackgroundImage(retryButtonImage(), kit::ControlStateNormal);
    tipButton_->setBackgroundImage(retryButtonPressedImage(), kit::ControlStateHighlighted);
    tipButton_->addTarget(std::static_pointer_cast<EmptyVIew>(shared_from_this()), &EmptyVIew::tipButtonClickWithSender,
                          kit::ControlEvent::touchUpInside);
    addSubview(tipButton_);
    tipButton_->remakeConstraints([this](kit::ConstraintMaker& make) {
        make.centerX().equalToSuperview();
        make.top().equalTo(tipStringLabel_->bottomAnchor()).offset(30);
        make.height().equalTo(40);
        make.width().equalTo(150);
    });
}

void EmptyVIew::setTipArray(std::vector<std::string> tips)
{
    tipArray_ = std::move(tips);
    // With one string both labels show it; with three the middle one is kept in tipArray_ but not
    // shown. An empty list clears both texts, since front() and back() need an element.
    tipStringLabel_->setText(tipArray_->empty() ? std::nullopt : std::optional(tipArray_->front()));
    tipSubStringLabel_->setHidden(false);
    tipSubStringLabel_->setText(tipArray_->empty() ? std::nullopt : std::optional(tipArray_->back()));
}

void EmptyVIew::tipButtonClickWithSender(const std::shared_ptr<kit::Button>& sender)
{
    if (auto delegate = delegate_.lock())
        delegate->emptyViewRefreshWithSender(sender);
}
