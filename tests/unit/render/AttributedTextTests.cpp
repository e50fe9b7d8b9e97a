#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "platform/render/ImageContent.h"
#include "platform/ui/AttributedText.h"
#include "platform/ui/GraphicsBackend.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextMeasure.h"
#include "tests/unit/render/SurfacePixels.h"

using namespace kit;
using kit::testing::Pixel;
using kit::testing::pixelAt;
using Span = AttributedText::Span;
using namespace std::string_literals;

namespace {

const std::string longText = "Tap a draw to see its numbers, 点击开奖查看号码, then pick yours and play again tonight";

AttributedText textOf(std::vector<Span> spans)
{
    AttributedText text;
    text.spans = std::move(spans);
    return text;
}

AttributedText plain(const std::string& string, double size = 16)
{
    return textOf({Span{.text = string, .fontSize = size}});
}

double oneLine(double size = 16)
{
    return measureAttributedText(plain("Hg", size)).height;
}

// A drawing of `size` points at `scale`, transparent where nothing was drawn.
Unique<cairo_surface_t, cairo_surface_destroy> drawing(Size size, double scale, const std::function<void(Painter&)>& draw)
{
    auto content = GraphicsBackend::shared()->drawBitmap(static_cast<int>(std::ceil(size.width * scale)),
                                                         static_cast<int>(std::ceil(size.height * scale)), scale, draw);
    return Unique<cairo_surface_t, cairo_surface_destroy>(cairo_surface_reference(content->bitmap.get()));
}

// Every pixel of two drawings of one size alike.
bool sameDrawing(cairo_surface_t* a, cairo_surface_t* b)
{
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const int height = cairo_image_surface_get_height(a);
    const int rowBytes = cairo_image_surface_get_width(a) * 4;
    for (int y = 0; y < height; ++y) {
        if (!std::equal(cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a),
                        cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a) + rowBytes,
                        cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b)))
            return false;
    }
    return true;
}

// The rows, in points, that hold ink.
std::pair<double, double> inkRows(cairo_surface_t* bitmap, double scale)
{
    double top = 1e9, bottom = -1;
    for (int y = 0; y < cairo_image_surface_get_height(bitmap); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(bitmap); ++x)
            if (pixelAt(bitmap, x, y).alpha > 0) {
                top = std::min(top, y / scale);
                bottom = std::max(bottom, (y + 1) / scale);
            }
    return {top, bottom};
}

}  // namespace

TEST(AttributedText, MeasurementGrowsWithTheTextAndItsFontSize)
{
    const Size base = measureAttributedText(plain("Draw 42"));
    const Size longer = measureAttributedText(plain("Draw 42 tonight"));
    const Size larger = measureAttributedText(plain("Draw 42", 24));
    const Size twoSpans = measureAttributedText(textOf({Span{.text = "Draw "}, Span{.text = "42", .fontSize = 30}}));
    EXPECT_GT(base.width, 0);
    EXPECT_GT(longer.width, base.width);
    EXPECT_GT(larger.width, base.width);
    EXPECT_GT(larger.height, base.height);
    // A line is as tall as its largest span.
    EXPECT_NEAR(twoSpans.height, oneLine(30), 1);
}

TEST(AttributedText, StylesChangeTheMeasuredSizeAsTheyShould)
{
    const Size regular = measureAttributedText(plain("Jackpot winners"));
    static const struct {
        const char* name;
        Span span;
        double widthChange;  // sign: wider, narrower or 0 for the same
    } cases[] = {
        {"bold", {.text = "Jackpot winners", .fontSize = 16, .fontWeight = 700}, 1},
        {"letter spacing", {.text = "Jackpot winners", .fontSize = 16, .letterSpacing = 3}, 1},
        {"underline and strikethrough", {.text = "Jackpot winners", .fontSize = 16, .underline = true, .strikethrough = true}, 0},
        {"colours", {.text = "Jackpot winners", .fontSize = 16, .color = {1, 0, 0, 1}, .backgroundColor = Color{0, 0, 1, 1}}, 0},
    };
    for (const auto& c : cases) {
        const Size styled = measureAttributedText(textOf({c.span}));
        if (c.widthChange > 0) {
            EXPECT_GT(styled.width, regular.width) << c.name;
        } else {
            EXPECT_EQ(styled.width, regular.width) << c.name;
        }
        EXPECT_EQ(styled.height, regular.height) << c.name;
    }
}

TEST(AttributedText, ChineseMeasuresAsFullWidthGlyphsOfAnInstalledFont)
{
    for (const char* family : {"", "PingFangSC-Light"}) {
        const Size size = measureAttributedText(textOf({Span{.text = "网络异常", .fontFamily = family, .fontSize = 16}}));
        EXPECT_NEAR(size.width, 4 * 16, 2) << family;
        EXPECT_GT(size.height, 16) << family;
    }
}

TEST(AttributedText, WrappingAtAWidthGivesMoreLinesAndMeasuresTaller)
{
    const Size unbounded = measureAttributedText(plain(longText));
    const Size wrapped = measureAttributedText(plain(longText), 120);
    EXPECT_GT(unbounded.width, 300);
    EXPECT_NEAR(unbounded.height, oneLine(), 1);
    EXPECT_LE(wrapped.width, 120);
    EXPECT_GT(wrapped.height, 3 * oneLine());
    // Line breaks in the text are lines of their own, and one at the end adds an empty line. (Each line
    // is less than a point shorter than one measured alone, which is rounded up.)
    EXPECT_NEAR(measureAttributedText(plain("a\nb\r\nc")).height, 3 * oneLine(), 3);
    EXPECT_NEAR(measureAttributedText(plain("a\n")).height, 2 * oneLine(), 2);
}

TEST(AttributedText, LineHeightIsTheDistanceBetweenLines)
{
    // Noto Sans CJK's own lines are 23.3 points at 16; pango grows and shrinks them.
    for (const double lineHeight : {18.0, 30.0}) {
        AttributedText text = plain("one\ntwo\nthree");
        text.lineHeight = lineHeight;
        EXPECT_NEAR(measureAttributedText(text).height, 3 * lineHeight, 1) << lineHeight;
    }
}

TEST(AttributedText, NumberOfLinesCapsTheHeightWhateverTheEllipsis)
{
    static const struct {
        std::string text;
        double width;
    } texts[] = {{longText, 120}, {"first\nsecond\nthird\nfourth", 0}, {"first\nsecond\nthird\nfourth", 200},
                 {"short\n" + longText, 120}};
    for (const auto ellipsize : {AttributedText::Ellipsize::tail, AttributedText::Ellipsize::head,
                                 AttributedText::Ellipsize::middle, AttributedText::Ellipsize::clip}) {
        for (const auto& c : texts) {
            AttributedText text = plain(c.text);
            text.ellipsize = ellipsize;
            const Size any = measureAttributedText(text, c.width);
            text.numberOfLines = 2;
            const Size two = measureAttributedText(text, c.width);
            text.numberOfLines = 1;
            const Size one = measureAttributedText(text, c.width);
            EXPECT_GT(any.height, 3 * oneLine()) << c.text;
            EXPECT_NEAR(two.height, 2 * oneLine(), 2) << c.text << " ellipsize " << static_cast<int>(ellipsize);
            EXPECT_NEAR(one.height, oneLine(), 1) << c.text << " ellipsize " << static_cast<int>(ellipsize);
            if (c.width > 0) {
                EXPECT_LE(two.width, c.width) << c.text;
            }
        }
    }
}

TEST(AttributedText, DrawnInTheSizeItMeasuredItWrapsAndCutsAsMeasured)
{
    static const struct {
        std::string text;
        double width;
        int lines;
        double letterSpacing;
    } cases[] = {
        {longText, 120, 0, 0},    {longText, 97.5, 0, 0},       {longText, 150, 0, 2.5},
        {longText, 120, 2, 0},    {longText, 200, 3, 1},        {"first\nsecond\nthird", 0, 2, 0},
        {"网络连接失败，请检查您的网络设置后重新加载页面", 100, 0, 0}, {"iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii", 50, 0, 0},
    };
    for (const auto& c : cases) {
        AttributedText text = textOf({Span{.text = c.text, .fontSize = 15, .letterSpacing = c.letterSpacing}});
        text.numberOfLines = c.lines;
        const Size measured = measureAttributedText(text, c.width);
        const double roomy = std::max(c.width, measured.width);
        for (const double scale : {1.0, 2.0, 3.0}) {
            // Left aligned, the lines sit alike in the measured width and in the width measured at.
            const Size area{roomy, measured.height + 40};
            const auto inMeasured = drawing(area, scale, [&](Painter& painter) {
                painter.drawAttributedText(text, {0, 0, measured.width, measured.height});
            });
            const auto inAskedWidth = drawing(area, scale, [&](Painter& painter) {
                painter.drawAttributedText(text, {0, 0, roomy, measured.height});
            });
            EXPECT_TRUE(sameDrawing(inMeasured.get(), inAskedWidth.get())) << c.text << " at " << c.width << ", scale " << scale;
            EXPECT_LE(inkRows(inMeasured.get(), scale).second, measured.height + 1) << c.text << ", scale " << scale;
        }
    }
}

TEST(AttributedText, IsDrawnFromTheTopInEachSpansColours)
{
    const AttributedText text = textOf({Span{.text = "■■■■", .fontSize = 20, .color = {1, 0, 0, 1}},
                                        Span{.text = "■■■■", .fontSize = 20, .color = {0, 0, 1, 1}}});
    const Size size = measureAttributedText(text);
    const double scale = 2;
    const auto bitmap = drawing({size.width, size.height + 60}, scale, [&](Painter& painter) {
        painter.drawAttributedText(text, {0, 10, size.width, size.height + 50});
    });
    const auto [top, bottom] = inkRows(bitmap.get(), scale);
    EXPECT_GE(top, 10);
    EXPECT_LE(bottom, 10 + size.height + 1);
    const int middle = static_cast<int>((10 + size.height / 2) * scale);
    const double half = size.width * scale / 2;
    int redLeft = 0, blueLeft = 0, redRight = 0, blueRight = 0;
    for (int x = 0; x < cairo_image_surface_get_width(bitmap.get()); ++x) {
        const Pixel p = pixelAt(bitmap.get(), x, middle);
        (x < half ? redLeft : redRight) += p.near(kit::testing::red, 8);
        (x < half ? blueLeft : blueRight) += p.near(kit::testing::blue, 8);
    }
    EXPECT_GT(redLeft, 20);
    EXPECT_GT(blueRight, 20);
    EXPECT_EQ(redRight + blueLeft, 0);
}

TEST(AttributedText, ABackgroundSpanFillsBehindItsOwnTextOnly)
{
    const AttributedText text = textOf({Span{.text = "   ", .fontSize = 20},
                                        Span{.text = "   ", .fontSize = 20, .backgroundColor = Color{0, 1, 0, 1}}});
    const Size size = measureAttributedText(text);
    const auto bitmap = drawing(size, 1, [&](Painter& painter) { painter.drawAttributedText(text, {{0, 0}, size}); });
    const int middle = static_cast<int>(size.height / 2);
    EXPECT_EQ(pixelAt(bitmap.get(), static_cast<int>(size.width / 4), middle).alpha, 0);
    EXPECT_TRUE(pixelAt(bitmap.get(), static_cast<int>(size.width * 3 / 4), middle).near(kit::testing::green));
}

TEST(AttributedText, MeasuringOnAnotherThreadWhileTheMainThreadDrawsIsSafe)
{
    const AttributedText text = textOf({Span{.text = longText, .fontSize = 15}, Span{.text = " 粗体", .fontWeight = 700}});
    const Size expected = measureAttributedText(text, 140);
    std::atomic<int> mismatches = 0;
    std::thread layout([&] {
        for (int i = 0; i < 200; ++i)
            if (!(measureAttributedText(text, 140) == expected))
                ++mismatches;
    });
    for (int i = 0; i < 30; ++i)
        drawing(expected, 2, [&](Painter& painter) { painter.drawAttributedText(text, {{0, 0}, expected}); });
    layout.join();
    EXPECT_EQ(mismatches, 0);
}

TEST(AttributedText, BadInputMeasuresSomethingFiniteAndDrawsWithoutHarm)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(measureAttributedText({}), (Size{0, 0}));
    EXPECT_EQ(measureAttributedText(textOf({Span{}, Span{}})), (Size{0, 0}));
    AttributedText absurd = textOf({
        Span{.text = "\xff\xfe bytes\0 that are no UTF-8 \xc3"s, .fontFamily = "No Such Family", .fontSize = nan,
             .fontWeight = 5000, .color = {nan, -1, 7, nan}, .backgroundColor = Color{inf, 0, 0, -3}, .letterSpacing = inf},
        Span{.text = "\r\r\n\u2029\u0085", .fontSize = 1e12, .fontWeight = -9, .letterSpacing = -1e12},
        Span{.text = "tiny", .fontSize = -4},
    });
    absurd.lineHeight = nan;
    absurd.numberOfLines = -3;
    for (const double width : {0.0, -5.0, nan, inf, 1e300, 0.01}) {
        const Size size = measureAttributedText(absurd, width);
        EXPECT_TRUE(std::isfinite(size.width) && std::isfinite(size.height)) << width;
        EXPECT_GT(size.height, 0) << width;
        drawing({50, 50}, 1, [&](Painter& painter) {
            painter.drawAttributedText(absurd, {0, 0, width, width});
            painter.drawAttributedText(absurd, {nan, inf, 10, 10});
        });
    }
    absurd.lineHeight = 1e9;
    absurd.numberOfLines = std::numeric_limits<int>::max();
    EXPECT_TRUE(std::isfinite(measureAttributedText(absurd, 100).height));
}
