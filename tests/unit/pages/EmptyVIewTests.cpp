/*
 * Checks the placeholder view alone, with no page around it: what each kind shows, where its parts
 * lie, how a button tap travels to the delegate and how its texts are replaced. A test has show()
 * build, attach and lay out a placeholder, then may send touches with tap(). Those use window
 * coordinates, which equal the placeholder's own because it sits at the window's origin.
 */
#include <gtest/gtest.h>

#include "pages/EmptyVIew.h"
#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/Window.h"

namespace {

// Keeps each sender, so a test can check both how often the button reported and that it passed
// itself.
struct RecordingDelegate final : EmptyViewDelegate {
    std::vector<std::shared_ptr<kit::Button>> taps;
    void emptyViewRefreshWithSender(const std::shared_ptr<kit::Button>& sender) override { taps.push_back(sender); }
};

class EmptyVIewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop = kit::testing::ManualMainLoop::install();
        window = kit::Window::create({0, 0, 375, 667});
        window->makeKeyAndVisible();
    }
    void TearDown() override { kit::testing::ManualMainLoop::uninstall(); }

    std::shared_ptr<EmptyVIew> show(EmptyTipType type)
    {
        // The placeholder is 600 points high in a 667-point window, so a layout measured from the
        // window would give different numbers.
        auto placeholder = EmptyVIew::create(type, {0, 0, 375, 600});
        window->addSubview(placeholder);
        window->layoutIfNeeded();
        return placeholder;
    }

    void tap(const kit::Point& point)
    {
        window->sendTouch(kit::TouchPhase::began, point);
        window->sendTouch(kit::TouchPhase::ended, point);
    }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    std::shared_ptr<kit::Window> window;
};

}  // namespace

TEST_F(EmptyVIewTest, EachKindShowsItsPictureTextAndButton)
{
    // The button's title is expected even for the kinds that keep the button hidden.
    static const struct {
        EmptyTipType type;
        const char* picture;
        const char* text;
        bool button;
        const char* title;
    } cases[] = {
        {EmptyTipType::EMPTYTYPE_NO_DATA, "zanwujilu", "暂无内容", false, "点击刷新"},
        {EmptyTipType::EMPTYTYPE_NO_NETWORK, "zanwuwangluo", "网络未连接", false, "点击刷新"},
        {EmptyTipType::EMPTYTYPE_ANOMALY_NETWORK, "wanglouyichang", "网络异常", true, "点击刷新"},
        {EmptyTipType::EMPTYTYPE_RECHARGE_NO_OPEN, "zhanweikaifang", "未开放支付通道", true, "联系客服"},
    };
    for (const auto& c : cases) {
        auto placeholder = show(c.type);
        ASSERT_TRUE(placeholder->tipPictureView()->image()) << c.picture;
        EXPECT_EQ(placeholder->tipPictureView()->image()->name(), c.picture);
        EXPECT_EQ(placeholder->tipStringLabel()->text(), c.text);
        EXPECT_EQ(placeholder->tipButton()->isHidden(), !c.button) << c.picture;
        EXPECT_EQ(placeholder->tipButton()->currentTitle(), c.title);
        EXPECT_TRUE(placeholder->tipSubStringLabel()->isHidden());
        placeholder->removeFromSuperview();
    }
}

TEST_F(EmptyVIewTest, LaysOutAroundAPicture58PointsAboveTheMiddle)
{
    auto placeholder = show(EmptyTipType::EMPTYTYPE_ANOMALY_NETWORK);
    // Centred, the picture would start at (600 − 150) / 2 = 225; 58 points higher is 167, and (375
    // − 209) / 2 = 83 sets x. The text starts 30 points below the picture: 167 + 150 + 30 = 347.
    EXPECT_EQ(placeholder->tipPictureView()->frame(), kit::Rect(83, 167, 209, 150));
    EXPECT_EQ(placeholder->tipStringLabel()->frame(), kit::Rect(25, 347, 325, 20));
    EXPECT_EQ(placeholder->tipSubStringLabel()->frame(), kit::Rect(25, 387, 325, 18));
    EXPECT_EQ(placeholder->tipButton()->frame(), kit::Rect(112.5, 397, 150, 40));
    EXPECT_EQ(placeholder->tipButton()->layer().cornerRadius, 6);
    EXPECT_TRUE(placeholder->tipButton()->clipsToBounds());
    EXPECT_EQ(placeholder->tipStringLabel()->numberOfLines(), 2);
    EXPECT_EQ(placeholder->tipStringLabel()->font()->pointSize(), 16);
}

TEST_F(EmptyVIewTest, RetryTapReachesTheDelegateAndAGoneDelegateIsIgnored)
{
    auto placeholder = show(EmptyTipType::EMPTYTYPE_RECHARGE_NO_OPEN);
    auto delegate = std::make_shared<RecordingDelegate>();
    placeholder->setDelegate(delegate);
    // Close to the middle of the button, which spans 112.5 to 262.5 across and 397 to 437 down.
    tap({187, 417});
    ASSERT_EQ(delegate->taps.size(), 1u);
    EXPECT_EQ(delegate->taps[0], placeholder->tipButton());

    // A delegate that has gone is not reached, and the placeholder stays as it is.
    delegate.reset();
    tap({187, 417});
    // The placeholder does not own its delegate: once the test drops the last reference, the
    // getter gives null.
    EXPECT_EQ(placeholder->delegate(), nullptr);
    EXPECT_EQ(placeholder->superview(), window);

    // The picture is not a button.
    auto another = std::make_shared<RecordingDelegate>();
    placeholder->setDelegate(another);
    tap({187, 200});
    EXPECT_TRUE(another->taps.empty());
}

TEST_F(EmptyVIewTest, TipArraySetsBothTextsAndShowsTheSecond)
{
    auto placeholder = show(EmptyTipType::EMPTYTYPE_NO_DATA);
    // A single text is both first and last, so both labels show it; of three, the middle one is
    // not shown. An empty array clears both texts but does not hide the second label again.
    placeholder->setTipArray({"暂无记录"});
    EXPECT_EQ(placeholder->tipStringLabel()->text(), "暂无记录");
    EXPECT_EQ(placeholder->tipSubStringLabel()->text(), "暂无记录");
    EXPECT_FALSE(placeholder->tipSubStringLabel()->isHidden());

    placeholder->setTipArray({"第一", "第二", "第三"});
    EXPECT_EQ(placeholder->tipStringLabel()->text(), "第一");
    EXPECT_EQ(placeholder->tipSubStringLabel()->text(), "第三");

    placeholder->setTipArray({});
    EXPECT_EQ(placeholder->tipStringLabel()->text(), std::nullopt);
    EXPECT_EQ(placeholder->tipSubStringLabel()->text(), std::nullopt);
    EXPECT_FALSE(placeholder->tipSubStringLabel()->isHidden());
}
