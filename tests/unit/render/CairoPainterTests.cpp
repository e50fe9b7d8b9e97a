/*
 * Draws text and shapes through a Painter into an image and judges the result by its pixels. For
 * text, inkOf() scans the bitmap and returns the box around its inked pixels in points, and
 * textInk() does so for one fixed font, so the tests compare positions and heights with some
 * tolerance instead of exact glyph shapes. Shapes are checked by reading single pixels with
 * pixelAt(), whose coordinates are bitmap pixels, twice the point values at the scale of 2 used
 * there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/render/CairoPainter.h"
#include "platform/render/ImageContent.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextMeasure.h"
#include "tests/unit/render/SurfacePixels.h"

using namespace kit;
using kit::testing::pixelAt;

namespace {

// Where the ink lies in a drawing, in points; empty when nothing was drawn.
struct Ink {
    // These start values lie outside the drawings made here, so the first inked pixel replaces all
    // four. They mean nothing while empty() is true.
    double minX = 1e9, minY = 1e9, maxX = -1, maxY = -1;
    int pixels = 0;
    bool empty() const { return pixels == 0; }
    double midX() const { return (minX + maxX) / 2; }
    double midY() const { return (minY + maxY) / 2; }
    double height() const { return maxY - minY; }
};

Ink inkOf(const Size& size, double scale, const std::function<void(Painter&)>& draw)
{
    const auto image = Image::drawn(size, scale, draw);
    cairo_surface_t* bitmap = image->content().bitmap.get();
    Ink ink;
    for (int y = 0; y < cairo_image_surface_get_height(bitmap); ++y) {
        for (int x = 0; x < cairo_image_surface_get_width(bitmap); ++x) {
            // Pixels less than about half opaque, such as faint antialiased edges, don't count, so
            // a soft fringe can't widen the box.
            if (pixelAt(bitmap, x, y).alpha < 128)
                continue;
            ++ink.pixels;
            // A pixel covers a span, so the far edges use x + 1 and y + 1: at scale 2, pixel 10
            // reaches from point 5.0 to 5.5.
            ink.minX = std::min(ink.minX, x / scale);
            ink.maxX = std::max(ink.maxX, (x + 1) / scale);
            ink.minY = std::min(ink.minY, y / scale);
            ink.maxY = std::max(ink.maxY, (y + 1) / scale);
        }
    }
    return ink;
}

const Font font("PingFangSC-Light", 16);
const std::string shortText = "网络异常";
const std::string longText = "网络连接失败，请检查您的网络设置后重新加载页面，或者稍后再试一次";

Ink textInk(const std::string& text, const Rect& rect, TextAlignment alignment, int lines, double scale = 2)
{
    // The canvas runs from the origin to the rectangle's far corner. For {0, 10, 120, 45} that is
    // 120 by 55 points, and ink in the 10 points above the rectangle would show.
    return inkOf({rect.maxX(), rect.maxY()}, scale, [&](Painter& painter) {
        painter.drawText(text, font, Color::black(), rect, alignment, lines);
    });
}

}  // namespace

TEST(CairoPainter, TextFollowsItsAlignmentWithinTheRectangle)
{
    const Rect rect(0, 0, 200, 40);
    const Ink left = textInk(shortText, rect, TextAlignment::left, 1);
    const Ink center = textInk(shortText, rect, TextAlignment::center, 1);
    const Ink right = textInk(shortText, rect, TextAlignment::right, 1);
    ASSERT_FALSE(left.empty());
    EXPECT_LT(left.minX, 4);
    EXPECT_NEAR(center.midX(), 100, 3);
    EXPECT_GT(right.maxX, 196);
}

TEST(CairoPainter, TextIsCentredVertically)
{
    const Ink ink = textInk(shortText, {0, 0, 200, 60}, TextAlignment::left, 1);
    EXPECT_NEAR(ink.midY(), 30, 3);
}

TEST(CairoPainter, OneLineOfLongTextStaysOneLineWithinTheWidth)
{
    const Ink one = textInk(longText, {0, 0, 120, 80}, TextAlignment::left, 1);
    // The short text fits on one line at this width, so it gives the height of a single line to
    // measure the long text against.
    const Ink single = textInk(shortText, {0, 0, 120, 80}, TextAlignment::left, 1);
    EXPECT_LE(one.maxX, 120);
    EXPECT_LT(one.height(), single.height() + 4);
}

TEST(CairoPainter, TextWrapsToAtMostTheLinesAsked)
{
    const Rect rect(0, 0, 120, 200);
    const Ink one = textInk(longText, rect, TextAlignment::left, 1);
    const Ink two = textInk(longText, rect, TextAlignment::left, 2);
    // A count of 0 sets no limit on the lines. Two lines must stay under 2.5 * 22 = 55 points,
    // while this drawing has to be more than 20 points taller than they are.
    const Ink any = textInk(longText, rect, TextAlignment::left, 0);
    EXPECT_GT(two.height(), one.height() + 10);
    EXPECT_LT(two.height(), 2.5 * 22);
    EXPECT_GT(any.height(), two.height() + 20);
}

TEST(CairoPainter, AnyNumberOfLinesStillEndsAtTheRectanglesHeight)
{
    const Ink ink = textInk(longText, {0, 10, 120, 45}, TextAlignment::left, 0);
    EXPECT_GE(ink.minY, 10);
    EXPECT_LE(ink.maxY, 55);
}

TEST(CairoPainter, TextMeasuredToFitIsDrawnWholeAtAnyScale)
{
    // Measuring and drawing lay text out alike, so a label sized to its text never gains an ellipsis.
    // (Hinted metrics at the drawing's scale once made each of these a few points wider than measured.)
    static const struct {
        const char* text;
        double size;
    } cases[] = {
        {"暂无记录 No records 03 17 22", 15}, {"Hello world, illicit fill", 15}, {"iiiiiiiiiiiiiiiiiiiiiiii", 16},
        {"暂无记录 No records 03 17 22", 17}, {"网络异常", 16},
    };
    for (const auto& c : cases) {
        const Font sized("PingFangSC-Light", c.size);
        const Size measured = measureText(c.text, sized);
        for (const double scale : {1.0, 2.0, 3.0}) {
            // With 100 points to spare the line is sure to have room, so an ellipsis or a lost
            // glyph at the measured width would show as a different pixel count.
            auto ink = [&](double width) {
                return inkOf({width, measured.height}, scale, [&](Painter& painter) {
                    painter.drawText(c.text, sized, Color::black(), {0, 0, width, measured.height},
                                     TextAlignment::left, 1);
                });
            };
            EXPECT_EQ(ink(measured.width).pixels, ink(measured.width + 100).pixels) << c.text << " at scale " << scale;
        }
    }
}

TEST(CairoPainter, AnEllipseLeavesTheCornersOfItsRectangleClear)
{
    const auto image = Image::drawn({20, 20}, 2, [](Painter& painter) {
        painter.fillEllipse({0, 0, 20, 20}, {1, 0, 0, 1});
    });
    cairo_surface_t* bitmap = image->content().bitmap.get();
    // The 20-point square is 40 by 40 pixels: (1, 1) lies in a corner, (20, 20) at the centre and
    // (20, 1) just inside the top of the ellipse.
    EXPECT_EQ(pixelAt(bitmap, 1, 1).alpha, 0);
    EXPECT_TRUE(pixelAt(bitmap, 20, 20).near(kit::testing::red));
    EXPECT_TRUE(pixelAt(bitmap, 20, 1).near(kit::testing::red));
}

TEST(CairoPainter, AStrokedRectangleIsHollow)
{
    const auto image = Image::drawn({20, 20}, 2, [](Painter& painter) {
        painter.strokeRect({2, 2, 16, 16}, {0, 0, 1, 1}, 2);
    });
    cairo_surface_t* bitmap = image->content().bitmap.get();
    // Pixel 4 covers points 2.0 to 2.5, at the rectangle's left edge where the stroke runs, and
    // (20, 20) is the middle that must stay clear.
    EXPECT_TRUE(pixelAt(bitmap, 4, 20).near(kit::testing::blue));
    EXPECT_EQ(pixelAt(bitmap, 20, 20).alpha, 0);
}

TEST(CairoPainter, ARoundedFillLeavesItsCornersClear)
{
    const auto image = Image::drawn({20, 20}, 2, [](Painter& painter) {
        painter.fillRect({0, 0, 20, 20}, {0, 1, 0, 1}, 8);
    });
    cairo_surface_t* bitmap = image->content().bitmap.get();
    // A radius of 8 points is 16 pixels, so the top edge is straight from pixel 16 to 24. (20, 0)
    // falls on that stretch, while (0, 0) is cut away by the curve.
    EXPECT_EQ(pixelAt(bitmap, 0, 0).alpha, 0);
    EXPECT_TRUE(pixelAt(bitmap, 20, 0).near(kit::testing::green));
}
