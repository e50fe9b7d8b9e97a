#include <gtest/gtest.h>

#include <cairo.h>

#include <limits>

#include "platform/render/ImageContent.h"
#include "platform/ui/AttributedText.h"
#include "platform/ui/GraphicsBackend.h"
#include "platform/ui/Painter.h"
#include "tests/unit/render/SurfacePixels.h"

using namespace kit;
using kit::testing::Pixel;
using kit::testing::pixelAt;

namespace {

constexpr double scale = 2;
constexpr Pixel clear{0, 0, 0, 0};
constexpr Pixel yellow{255, 255, 0, 255};
constexpr Color redColor{1, 0, 0, 1}, greenColor{0, 1, 0, 1}, blueColor{0, 0, 1, 1}, yellowColor{1, 1, 0, 1};

// A 40 x 40 point drawing at scale 2.
std::shared_ptr<const Image::Content> drawn(const std::function<void(Painter&)>& draw)
{
    return GraphicsBackend::shared()->drawBitmap(80, 80, scale, draw);
}

// The pixel under a point of the drawing.
Pixel at(const std::shared_ptr<const Image::Content>& content, double x, double y)
{
    return pixelAt(content->bitmap.get(), static_cast<int>(x * scale), static_cast<int>(y * scale));
}

struct Probe {
    double x, y;
    Pixel expected;
};

}  // namespace

TEST(RoundedShapes, EachCornerIsRoundedByItsOwnRadiusClampedToTheSides)
{
    static const struct {
        const char* name;
        Rect rect;
        CornerRadii radii;
        std::vector<Probe> probes;
    } cases[] = {
        {"one corner", {0, 0, 40, 40}, {12, 0, 0, 0},
         {{0.5, 0.5, clear}, {39.5, 0.5, kit::testing::green}, {39.5, 39.5, kit::testing::green}, {0.5, 39.5, kit::testing::green}}},
        {"each its own", {0, 0, 40, 40}, {0, 4, 16, 0},
         {{0.5, 0.5, kit::testing::green}, {39.5, 0.5, clear}, {38, 2, kit::testing::green}, {37, 37, clear}, {0.5, 39.5, kit::testing::green}}},
        // Radii larger than the sides shrink together, as CSS does: here to a pill 40 x 20.
        {"too large", {0, 10, 40, 20}, {100, 100, 100, 100},
         {{1, 11, clear}, {39, 29, clear}, {20, 10.5, kit::testing::green}, {1, 20, kit::testing::green}, {39, 20, kit::testing::green}}},
        {"none", {0, 0, 40, 40}, {}, {{0.25, 0.25, kit::testing::green}, {39.75, 39.75, kit::testing::green}}},
    };
    for (const auto& c : cases) {
        const auto content = drawn([&](Painter& painter) { painter.fillRoundedRect(c.rect, greenColor, c.radii); });
        for (const auto& probe : c.probes)
            EXPECT_TRUE(at(content, probe.x, probe.y).near(probe.expected))
                << c.name << " at " << probe.x << "," << probe.y << ": " << at(content, probe.x, probe.y);
    }
}

TEST(RoundedShapes, ABorderSideColoursOnlyItsOwnSide)
{
    // Inside the 40 x 40 rectangle: the middle of each side's band, and the middle.
    const Probe top{20, 1.5, clear}, right{38.5, 20, clear}, bottom{20, 38.5, clear}, left{1.5, 20, clear};
    static const struct {
        const char* name;
        BorderSides sides;
        Pixel top, right, bottom, left;
    } cases[] = {
        {"top", {.top = {4, redColor}}, kit::testing::red, clear, clear, clear},
        {"right", {.right = {4, greenColor}}, clear, kit::testing::green, clear, clear},
        {"bottom", {.bottom = {4, blueColor}}, clear, clear, kit::testing::blue, clear},
        {"left", {.left = {4, yellowColor}}, clear, clear, clear, yellow},
        {"each its own", {{4, redColor}, {4, greenColor}, {4, blueColor}, {4, yellowColor}}, kit::testing::red,
         kit::testing::green, kit::testing::blue, yellow},
    };
    for (const CornerRadii radii : {CornerRadii{}, CornerRadii{10, 10, 10, 10}}) {
        for (const auto& c : cases) {
            const auto content = drawn([&](Painter& painter) { painter.strokeBorders({0, 0, 40, 40}, c.sides, radii); });
            const std::pair<Probe, Pixel> expected[] = {{top, c.top}, {right, c.right}, {bottom, c.bottom}, {left, c.left},
                                                        {{20, 20, clear}, clear}, {{20, 6, clear}, clear}};
            for (const auto& [probe, pixel] : expected)
                EXPECT_TRUE(at(content, probe.x, probe.y).near(pixel))
                    << c.name << " radius " << radii.topLeft << " at " << probe.x << "," << probe.y << ": "
                    << at(content, probe.x, probe.y);
        }
    }
}

TEST(RoundedShapes, DifferentColoursMeetOnTheCornersDiagonal)
{
    const BorderSides sides{{8, redColor}, {8, greenColor}, {8, blueColor}, {8, yellowColor}};
    const auto content = drawn([&](Painter& painter) { painter.strokeBorders({0, 0, 40, 40}, sides, {}); });
    // In the top left corner's square: above the diagonal is the top's, below it the left's.
    EXPECT_TRUE(at(content, 6, 1.5).near(kit::testing::red));
    EXPECT_TRUE(at(content, 1.5, 6).near(yellow));
    EXPECT_TRUE(at(content, 38.5, 34).near(kit::testing::green));
    EXPECT_TRUE(at(content, 34, 38.5).near(kit::testing::blue));
}

TEST(RoundedShapes, AUniformBorderFollowsTheRoundedCorners)
{
    const BorderSides sides{{2, blueColor}, {2, blueColor}, {2, blueColor}, {2, blueColor}};
    const auto content = drawn([&](Painter& painter) { painter.strokeBorders({0, 0, 40, 40}, sides, {12, 12, 12, 12}); });
    const double onArc = 12 - 11 / std::numbers::sqrt2;  // 45° along the arc, 1 point inside the outline
    static const Probe probes[] = {
        {0.5, 0.5, clear},
        {20, 1, kit::testing::blue},
        {1, 20, kit::testing::blue},
        {20, 20, clear},
        {2, 2, clear},  // between the outline's corner and its arc
        {4, 4, kit::testing::blue},
    };
    for (const auto& probe : probes)
        EXPECT_TRUE(at(content, probe.x, probe.y).near(probe.expected)) << probe.x << "," << probe.y;
    EXPECT_TRUE(at(content, onArc, onArc).near(kit::testing::blue, 60)) << at(content, onArc, onArc);
    EXPECT_TRUE(at(content, 40 - onArc, 40 - onArc).near(kit::testing::blue, 60));
}

TEST(RoundedShapes, AbsurdSizesDrawNothingOrSomethingButNeverFail)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const BorderSides absurd{{nan, redColor}, {-3, greenColor}, {1e300, blueColor}, {inf, yellowColor}};
    const auto content = drawn([&](Painter& painter) {
        for (const Rect& rect : {Rect{0, 0, 0, 0}, Rect{0, 0, -5, 10}, Rect{nan, 0, 10, 10}, Rect{0, 0, inf, 10}, Rect{0, 0, 1, 1e300}}) {
            painter.fillRoundedRect(rect, redColor, {nan, -1, inf, 1e300});
            painter.strokeBorders(rect, absurd, {nan, -1, inf, 1e300});
        }
        // Drawing still works after them.
        painter.fillRoundedRect({20, 20, 10, 10}, greenColor, {});
    });
    EXPECT_TRUE(at(content, 25, 25).near(kit::testing::green));
}
