#include <gtest/gtest.h>

#include "common/Colors.h"
#include "common/ImageTitlePosition.h"
#include "common/Utility.h"

namespace {

void expectColor(const kit::Color& actual, double r, double g, double b, double a, const char* what)
{
    EXPECT_DOUBLE_EQ(actual.red, r) << what;
    EXPECT_DOUBLE_EQ(actual.green, g) << what;
    EXPECT_DOUBLE_EQ(actual.blue, b) << what;
    EXPECT_DOUBLE_EQ(actual.alpha, a) << what;
}

}  // namespace

TEST(ColorFromHex, ReadsThreePairsWithOrWithoutTheHashAndIgnoresWhatFollows)
{
    static const struct {
        const char* text;
        double r, g, b;
    } cases[] = {
        {"#455F98", 69, 95, 152},
        {"455F98", 69, 95, 152},
        {"#455f98", 69, 95, 152},
        {"#455F98FF", 69, 95, 152},
        {"#ZZ5F98", 0, 95, 152},
        {"# 55F98", 5, 95, 152},
        {"#F8F8F8", 248, 248, 248},
    };
    for (const auto& c : cases)
        expectColor(colorFromHex(c.text, 0.58), c.r / 255.0, c.g / 255.0, c.b / 255.0, 0.58, c.text);
}

TEST(Utility, IntegerColoursMatchTheTextFormInSinglePrecisionAndIgnoreHighBits)
{
    const kit::Color fromText = colorFromHex("#455F98", 1.0);
    for (const std::int64_t value : {std::int64_t{0x455F98}, std::int64_t{0x7F455F98}}) {
        const kit::Color fromInteger = Utility::colorWithHex(value);
        EXPECT_FLOAT_EQ(fromInteger.red, fromText.red);
        EXPECT_FLOAT_EQ(fromInteger.green, fromText.green);
        EXPECT_FLOAT_EQ(fromInteger.blue, fromText.blue);
        EXPECT_EQ(fromInteger.alpha, 1.0);
    }
    EXPECT_EQ(Utility::colorWithHex(0x455F98, 0.3).alpha, 0.3);
    EXPECT_EQ(Utility::HEX2Color(0xFFFFFF, 0.5), Utility::colorWithHex(0xFFFFFF, 0.5));
}

TEST(Utility, RandomColoursNeverReachOneAndVaryTheirAlpha)
{
    bool alphaVaried = false;
    const double first = Utility::colorWithRandom().alpha;
    for (int i = 0; i < 200; ++i) {
        const kit::Color c = Utility::colorWithRandom();
        for (double component : {c.red, c.green, c.blue, c.alpha}) {
            EXPECT_GE(component, 0.0);
            EXPECT_LE(component, 254.0 / 255.0);
        }
        alphaVaried = alphaVaried || c.alpha != first;
    }
    EXPECT_TRUE(alphaVaried);
}

TEST(ImageTitlePosition, InsetsForEachPosition)
{
    // A 20×20 image above a title measuring 28×17, no spacing.
    const auto top = imageTitleInsets(ImagePositionTop, 0, {20, 20}, {28, 17});
    ASSERT_TRUE(top);
    EXPECT_EQ(top->image, (kit::EdgeInsets{-10, 14, 10, -14}));
    EXPECT_EQ(top->title, (kit::EdgeInsets{8.5, -10, -8.5, 10}));
    EXPECT_EQ(top->content, (kit::EdgeInsets{10, -10, 7, -10}));

    const auto bottom = imageTitleInsets(ImagePositionBottom, 0, {20, 20}, {28, 17});
    EXPECT_EQ(bottom->image, (kit::EdgeInsets{10, 14, -10, -14}));
    EXPECT_EQ(bottom->title, (kit::EdgeInsets{-8.5, -10, 8.5, 10}));
    EXPECT_EQ(bottom->content, (kit::EdgeInsets{7, -10, 10, -10}));

    const auto left = imageTitleInsets(ImagePositionLeft, 6, {20, 20}, {28, 17});
    EXPECT_EQ(left->image, (kit::EdgeInsets{0, -3, 0, 3}));
    EXPECT_EQ(left->title, (kit::EdgeInsets{0, 3, 0, -3}));
    EXPECT_EQ(left->content, (kit::EdgeInsets{0, 3, 0, 3}));

    const auto right = imageTitleInsets(ImagePositionRight, 6, {20, 20}, {28, 17});
    EXPECT_EQ(right->image, (kit::EdgeInsets{0, 31, 0, -31}));
    EXPECT_EQ(right->title, (kit::EdgeInsets{0, -23, 0, 23}));

    EXPECT_FALSE(imageTitleInsets(4, 0, {20, 20}, {28, 17}));
}

TEST(ImageTitlePosition, ButtonPutsTheImageAboveTheTitleOrStaysAsItWas)
{
    auto image = kit::Image::drawn({20, 20}, 1, [](kit::Painter&) {});
    auto button = kit::Button::create({0, 0, 50, 50});
    button->setImage(image, kit::ControlStateNormal);
    setImagePosition(*button, ImagePositionTop, 0);
    EXPECT_EQ(button->imageEdgeInsets(), kit::EdgeInsets{});  // no title: unchanged

    button->setTitle("首页", kit::ControlStateNormal);
    setImagePosition(*button, ImagePositionTop, 0);
    button->layoutIfNeeded();
    const kit::Rect imageFrame = button->imageView()->frame();
    const kit::Rect titleFrame = button->titleLabel()->frame();
    EXPECT_DOUBLE_EQ(imageFrame.midX(), 25);
    EXPECT_DOUBLE_EQ(titleFrame.midX(), 25);
    EXPECT_DOUBLE_EQ(imageFrame.maxY(), titleFrame.minY());

    auto other = kit::Button::create({0, 0, 50, 50});
    other->setImage(image, kit::ControlStateNormal);
    other->setTitle("刷新", kit::ControlStateNormal);
    setImagePosition(*other, 9, 0);
    EXPECT_EQ(other->imageEdgeInsets(), kit::EdgeInsets{});
    EXPECT_EQ(other->titleForState(kit::ControlStateNormal), "刷新");
}

TEST(ImageTitlePosition, TitlePositionOutsideTheFourSidesSetsImageAndTitleWithZeroInsets)
{
    auto image = kit::Image::drawn({20, 20}, 1, [](kit::Painter&) {});
    auto button = kit::Button::create({0, 0, 80, 40});
    setWithImage(*button, image, "刷新", 4, 5, kit::ControlStateNormal);
    EXPECT_EQ(button->imageForState(kit::ControlStateNormal), image);
    EXPECT_EQ(button->titleForState(kit::ControlStateNormal), "刷新");
    EXPECT_EQ(button->titleEdgeInsets(), kit::EdgeInsets{});
    EXPECT_EQ(button->imageEdgeInsets(), kit::EdgeInsets{});
    EXPECT_EQ(button->imageView()->contentMode(), kit::ContentMode::center);

    setWithImage(*button, image, "刷新", 8, 5, kit::ControlStateNormal);
    EXPECT_EQ(button->titleEdgeInsets(), (kit::EdgeInsets{0, 0, 0, -5}));
}
