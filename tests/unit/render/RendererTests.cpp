#include <gtest/gtest.h>

#include <functional>
#include <numbers>

#include "platform/render/Renderer.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Painter.h"
#include "platform/ui/View.h"
#include "platform/ui/layout/ConstraintMaker.h"
#include "tests/unit/render/SurfacePixels.h"
#include "tests/unit/support/TemporaryDirectory.h"

using namespace kit;
using kit::testing::Pixel;
using kit::testing::pixelAt;

namespace {

// A view whose content is whatever the test draws, as a label or an image view would.
class DrawingView : public View {
public:
    static std::shared_ptr<DrawingView> create(const Rect& frame, std::function<void(Painter&, const Rect&)> drawing)
    {
        // The constructor is private, which std::make_shared could not reach, so the object is
        // made with new inside the class.
        std::shared_ptr<DrawingView> view(new DrawingView);
        view->initWithFrame(frame);
        view->drawing_ = std::move(drawing);
        return view;
    }
    // Calls the stored function with the view's own bounds, not its frame. The function must not
    // be empty, or the call throws.
    void draw(Painter& painter) const override { drawing_(painter, bounds()); }

private:
    DrawingView() = default;
    std::function<void(Painter&, const Rect&)> drawing_;
};

std::shared_ptr<View> viewWithBackground(const Rect& frame, const Color& color)
{
    auto view = View::create(frame);
    view->setBackgroundColor(color);
    return view;
}

// The pixel under a point of the root at scale 2.
Pixel at(cairo_surface_t* surface, double x, double y)
{
    // The cast cuts off the fraction: 99.9 becomes pixel 199, the last of 200, while 100 would
    // already lie outside the surface.
    return pixelAt(surface, static_cast<int>(x * 2), static_cast<int>(y * 2));
}

// Counts the dark pixels under a rectangle given in points, leaving out its right and bottom
// edges. At scale 2 the rectangle {40, 55, 60, 30} covers columns 80 to 199 and rows 110 to 169.
// It has to lie within the surface, since pixelAt checks no limits.
int darkPixelsIn(cairo_surface_t* surface, const Rect& points, double scale)
{
    int dark = 0;
    for (int y = static_cast<int>(points.minY() * scale); y < static_cast<int>(points.maxY() * scale); ++y) {
        for (int x = static_cast<int>(points.minX() * scale); x < static_cast<int>(points.maxX() * scale); ++x)
            dark += pixelAt(surface, x, y).isDark();
    }
    return dark;
}

// These channels run from 0 to 1, unlike those of Pixel, which run from 0 to 255.
constexpr Color blueColor{0, 0, 1, 1};
constexpr Color redColor{1, 0, 0, 1};
constexpr Color greenColor{0, 1, 0, 1};

}  // namespace

// The four views sit in the four quarters of a 100x100 root without overlapping: rounded at the
// top left, hidden at the top right, clipping at the bottom left and label at the bottom right.
// The expected pixels below are worked out from these frames, so moving a view here means redoing
// them.
class RendererFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = View::create({0, 0, 100, 100});

        rounded = viewWithBackground({5, 5, 40, 40}, blueColor);
        rounded->layer().cornerRadius = 10;
        rounded->setAlpha(0.5);
        root->addSubview(rounded);

        hidden = viewWithBackground({55, 5, 40, 40}, Color::black());
        hidden->setHidden(true);
        root->addSubview(hidden);

        clipping = viewWithBackground({5, 55, 30, 30}, greenColor);
        clipping->setClipsToBounds(true);
        // The subview's frame is relative to the clipping view, so it covers 20,70 to 60,110 in
        // the root. Clipped at 35,85, just the square from 20,70 to 35,85 is left to see.
        clipping->addSubview(viewWithBackground({15, 15, 40, 40}, redColor));
        root->addSubview(clipping);

        label = DrawingView::create({40, 55, 60, 30}, [](Painter& painter, const Rect& bounds) {
            painter.drawText("网络异常", *Font::named("PingFangSC-Light", 12), Color::black(), bounds,
                             TextAlignment::center, 1);
        });
        root->addSubview(label);
    }

    std::shared_ptr<View> root;
    std::shared_ptr<View> rounded;
    std::shared_ptr<View> hidden;
    std::shared_ptr<View> clipping;
    std::shared_ptr<View> label;
};

TEST_F(RendererFixture, TheSurfaceIsTheRootsSizeTimesTheScaleOnOpaqueWhite)
{
    const auto surface = Renderer::render(*root, 2);
    ASSERT_EQ(cairo_surface_status(surface.get()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(surface.get()), 200);
    EXPECT_EQ(cairo_image_surface_get_height(surface.get()), 200);
    // No subview covers this point and the root has no background set, so the white comes from the
    // renderer.
    EXPECT_EQ(at(surface.get(), 50, 2), kit::testing::white);
    EXPECT_EQ(at(surface.get(), 99.9, 99.9), kit::testing::white);
}

TEST_F(RendererFixture, AHalfTransparentViewShowsHalfItsColourInsideItsRoundedCorners)
{
    const auto surface = Renderer::render(*root, 2);
    // Blue at half strength over white keeps blue at 255 and brings red and green to 127.5; the
    // tolerance of `near` takes up the rounding.
    EXPECT_TRUE(at(surface.get(), 25, 25).near({127, 127, 255, 255})) << at(surface.get(), 25, 25);
    // Inside the frame's square corner but outside the rounded one.
    EXPECT_EQ(at(surface.get(), 6, 6), kit::testing::white);
}

TEST_F(RendererFixture, AHiddenViewDrawsNothing)
{
    const auto surface = Renderer::render(*root, 2);
    // The middle of the hidden view, which would be black if it were drawn.
    EXPECT_EQ(at(surface.get(), 75, 25), kit::testing::white);
}

TEST_F(RendererFixture, AClippingViewCutsOffItsSubviewAtItsBounds)
{
    const auto surface = Renderer::render(*root, 2);
    // Inside the clipping view but above and left of its subview, which starts at 20,70.
    EXPECT_TRUE(at(surface.get(), 10, 60).near(kit::testing::green));
    EXPECT_TRUE(at(surface.get(), 30, 80).near(kit::testing::red));  // the overflowing subview, inside
    EXPECT_EQ(at(surface.get(), 37, 80), kit::testing::white);        // and just outside the clip
    EXPECT_EQ(at(surface.get(), 30, 90), kit::testing::white);
}

// The same point, 30,90, is white in the test before: it lies below the view's bottom edge at 85
// but inside the subview, which reaches down to 110.
TEST_F(RendererFixture, AViewThatDoesNotClipLetsItsSubviewsOverflow)
{
    clipping->setClipsToBounds(false);
    const auto surface = Renderer::render(*root, 2);
    EXPECT_TRUE(at(surface.get(), 30, 90).near(kit::testing::red));
}

TEST_F(RendererFixture, TextIsDrawnInsideTheViewThatDrawsIt)
{
    const auto surface = Renderer::render(*root, 2);
    // A floor rather than an exact count, because the shapes of the glyphs depend on the font in
    // use. The label is a direct child of the root, so its frame already is in root coordinates.
    EXPECT_GT(darkPixelsIn(surface.get(), label->frame(), 2), 50);
    // A strip below the label, which ends at 85, to catch text that runs out of the view.
    EXPECT_EQ(darkPixelsIn(surface.get(), {40, 88, 60, 12}, 2), 0);
}

// Only the presentation's centre is moved, from 75,25 to 75,75, so the view must appear at 55,55
// to 95,95. The point 92,92 lies inside that square and below the label, whose text could
// otherwise cover it.
TEST_F(RendererFixture, ViewsAreDrawnWhereTheirAnimationShowsThem)
{
    // The fixture hides this view, and a hidden one would not be drawn wherever its presentation
    // puts it.
    hidden->setHidden(false);
    View::Presentation shown = hidden->presentation();
    shown.center.y += 50;
    hidden->setPresentation(shown);
    const auto surface = Renderer::render(*root, 2);
    EXPECT_EQ(at(surface.get(), 75, 25), kit::testing::white);
    EXPECT_TRUE(at(surface.get(), 92, 92).near({0, 0, 0, 255}));
}

TEST_F(RendererFixture, AViewFadedToNothingDrawsNothing)
{
    rounded->setAlpha(0);
    const auto surface = Renderer::render(*root, 2);
    EXPECT_EQ(at(surface.get(), 25, 25), kit::testing::white);
}

TEST_F(RendererFixture, ATranslucentViewFadesWithItsSubviewsAsOneLayer)
{
    // An opaque subview of the same colour must not show through twice as strongly.
    rounded->addSubview(viewWithBackground({10, 10, 20, 20}, blueColor));
    // The point 25,25 lies in both views. Were the alpha applied to each in turn, red and green
    // would fall to about 64 instead of 127.
    const auto surface = Renderer::render(*root, 2);
    EXPECT_TRUE(at(surface.get(), 25, 25).near({127, 127, 255, 255})) << at(surface.get(), 25, 25);
}

// The view spans x from 5 to 35, so a border of 2 covers 5 to 7 and 33 to 35. The points 5.5 and
// 34.5 lie in it, 8 is already background and 4.5 is outside the view.
TEST_F(RendererFixture, ABorderLiesInsideTheBoundsAboveTheSubviews)
{
    clipping->layer().borderWidth = 2;
    clipping->layer().borderColor = blueColor;
    const auto surface = Renderer::render(*root, 2);
    EXPECT_TRUE(at(surface.get(), 5.5, 70).near(kit::testing::blue));
    EXPECT_TRUE(at(surface.get(), 34.5, 80).near(kit::testing::blue));  // over the red subview
    EXPECT_TRUE(at(surface.get(), 8, 70).near(kit::testing::green));
    EXPECT_EQ(at(surface.get(), 4.5, 70), kit::testing::white);
}

TEST_F(RendererFixture, ATransformScalesAndTurnsTheViewAboutItsCentreWithItsSubviews)
{
    // The clipping view (5, 55, 30 × 30, centre 20, 70) and its red subview overflowing to the lower right.
    clipping->setTransform(Transform::scale(0.5, 0.5));
    auto surface = Renderer::render(*root, 2);
    EXPECT_TRUE(at(surface.get(), 14, 64).near(kit::testing::green)) << at(surface.get(), 14, 64);
    EXPECT_EQ(at(surface.get(), 8, 58), kit::testing::white);  // inside the unscaled square only
    EXPECT_TRUE(at(surface.get(), 26, 76).near(kit::testing::red));

    // Half a turn: the red corner moves to the upper left, still clipped to the turned square.
    clipping->setTransform(Transform::rotation(std::numbers::pi));
    surface = Renderer::render(*root, 2);
    EXPECT_TRUE(at(surface.get(), 10, 60).near(kit::testing::red)) << at(surface.get(), 10, 60);
    EXPECT_TRUE(at(surface.get(), 30, 80).near(kit::testing::green));

    // A view flattened to nothing draws nothing and leaves the context whole for the rest.
    clipping->setTransform(Transform::scale(0, 1));
    surface = Renderer::render(*root, 2);
    EXPECT_EQ(at(surface.get(), 20, 70), kit::testing::white);
    EXPECT_GT(darkPixelsIn(surface.get(), label->frame(), 2), 50);
}

TEST_F(RendererFixture, CornersThatDifferClipEachOnItsOwn)
{
    clipping->layer().cornerRadii = CornerRadii{0, 0, 15, 0};
    const auto surface = Renderer::render(*root, 2);
    EXPECT_TRUE(at(surface.get(), 5.5, 55.5).near(kit::testing::green));  // square top left
    EXPECT_TRUE(at(surface.get(), 34.5, 55.5).near(kit::testing::green));  // square top right
    EXPECT_EQ(at(surface.get(), 34, 84), kit::testing::white);  // cut off by the round lower right
    EXPECT_TRUE(at(surface.get(), 25, 75).near(kit::testing::red));
}

TEST_F(RendererFixture, ContentIsDrawnInTheViewsOwnCoordinates)
{
    // Scrolled content: the bounds' origin is what lands at the view's top left corner.
    clipping->setBounds({0, 10, 30, 30});
    // The subview at y 15 moves up to 15 - 10 = 5 inside the view, which is 60 in the root, so
    // 25,60 turns from green to red. The point 15,60 is left of the subview and stays green.
    const auto surface = Renderer::render(*root, 2);
    EXPECT_TRUE(at(surface.get(), 25, 60).near(kit::testing::red)) << at(surface.get(), 25, 60);
    EXPECT_TRUE(at(surface.get(), 15, 60).near(kit::testing::green));
}

TEST_F(RendererFixture, RenderingLaysTheTreeOutFirst)
{
    // The frame is empty and nothing in this test runs a layout, so the view gets its place, 50,90
    // to 60,100, only if render solves the constraints before it draws.
    auto pinned = viewWithBackground({}, redColor);
    root->addSubview(pinned);
    pinned->makeConstraints([](ConstraintMaker& make) {
        make.left().equalToSuperview().offset(50);
        make.top().equalToSuperview().offset(90);
        make.width().equalTo(10);
        make.height().equalTo(10);
    });
    const auto surface = Renderer::render(*root, 2);
    EXPECT_TRUE(at(surface.get(), 55, 95).near(kit::testing::red));
}

TEST_F(RendererFixture, AnAssetIsDrawnAsVectorsAtTheTargetsResolution)
{
    root->addSubview(DrawingView::create({50, 0, 50, 50}, [](Painter& painter, const Rect& bounds) {
        painter.drawImage(*Image::named("red_btn"), bounds);
    }));
    hidden->removeFromSuperview();
    const auto surface = Renderer::render(*root, 2);
    // The rows probed are pixels 5 and 9: the red edge must have given way to white within four
    // pixels, so a blurred, enlarged bitmap would show.
    EXPECT_TRUE(at(surface.get(), 75, 2.5).near({0xe5, 0x39, 0x35, 255})) << at(surface.get(), 75, 2.5);
    EXPECT_TRUE(at(surface.get(), 75, 4.5).near(kit::testing::white)) << at(surface.get(), 75, 4.5);
    EXPECT_EQ(at(surface.get(), 51, 1), kit::testing::white);
}

TEST_F(RendererFixture, ABitmapIsStretchedOverTheWholeRectangle)
{
    const auto dot = Image::drawn({1, 1}, 1, [](Painter& painter) { painter.fillRect({0, 0, 1, 1}, redColor); });
    // The image is captured by value, so the drawing function shares ownership and can still use
    // it when render calls it.
    root->addSubview(DrawingView::create({60, 10, 20, 20}, [dot](Painter& painter, const Rect& bounds) {
        painter.drawImage(*dot, bounds);
    }));
    hidden->removeFromSuperview();
    const auto surface = Renderer::render(*root, 2);
    EXPECT_TRUE(at(surface.get(), 60, 10).near(kit::testing::red)) << at(surface.get(), 60, 10);
    // This is pixel 159,59, the last one inside the rectangle. Both opposite corners must be fully
    // red, which they would not be if scaling blended the single pixel with transparent
    // surroundings.
    EXPECT_TRUE(at(surface.get(), 79.6, 29.6).near(kit::testing::red)) << at(surface.get(), 79.6, 29.6);
    EXPECT_EQ(at(surface.get(), 80.5, 20), kit::testing::white);
}

TEST_F(RendererFixture, WritePNGWritesAFileCairoReadsBack)
{
    const kit::testing::TemporaryDirectory folder;
    const auto file = folder / "frame.png";
    const Status written = Renderer::writePNG(*root, 2, file);
    ASSERT_TRUE(written.ok()) << written.error();
    // Cairo returns an error surface rather than null when reading fails, which is why the status
    // is checked before the size.
    Unique<cairo_surface_t, cairo_surface_destroy> read(cairo_image_surface_create_from_png(file.c_str()));
    ASSERT_EQ(cairo_surface_status(read.get()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(read.get()), 200);
    EXPECT_EQ(cairo_image_surface_get_height(read.get()), 200);
    EXPECT_TRUE(at(read.get(), 30, 80).near(kit::testing::red));
}

TEST_F(RendererFixture, WritePNGToAFolderThatDoesNotExistFailsWithTheReason)
{
    const Status written = Renderer::writePNG(*root, 1, "/nonexistent-talvenor-folder/frame.png");
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().find("/nonexistent-talvenor-folder/frame.png"), std::string::npos) << written.error();
}

// A presenter draws a web page between two slices: what lies below the page goes in the first, what
// lies above it (its own subviews, later siblings, the ancestors' borders) in the second.
TEST(RendererSlices, ThePageSplitsThePaintOrderIntoWhatLiesBelowAndWhatLiesAbove)
{
    auto root = View::create({0, 0, 100, 100});
    auto container = viewWithBackground({0, 0, 100, 100}, greenColor);
    // The border takes up the outer 4 points, so the point 1,50 tells whether it has been drawn
    // yet.
    container->layer().borderWidth = 4;
    container->layer().borderColor = Color::black();
    auto page = viewWithBackground({10, 10, 80, 80}, redColor);
    page->addSubview(viewWithBackground({0, 0, 10, 10}, blueColor));  // on the page
    auto floating = viewWithBackground({60, 60, 20, 20}, blueColor);  // a later sibling above the page
    root->addSubview(container);
    container->addSubview(page);
    container->addSubview(floating);

    // Draws the part of the paint order between two views; null for `after` starts at the
    // beginning and null for `before` runs to the end.
    auto slice = [&](const View* after, const View* before) {
        // A new ARGB32 surface is fully transparent, so whatever a slice leaves out reads as clear
        // instead of white.
        Unique<cairo_surface_t, cairo_surface_destroy> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 200));
        Unique<cairo_t, cairo_destroy> cairo(cairo_create(surface.get()));
        // Has to match the factor of 2 in `at` and the 200 pixels given to a root of 100 points.
        cairo_scale(cairo.get(), 2, 2);
        Renderer::drawSlice(*root, cairo.get(), after, before);
        return surface;
    };
    const Pixel clear{0, 0, 0, 0};
    const Pixel green{0, 255, 0, 255};
    const Pixel blue{0, 0, 255, 255};
    const Pixel black{0, 0, 0, 255};

    const auto below = slice(nullptr, page.get());
    EXPECT_EQ(at(below.get(), 50, 50), green);   // the page's own background is the presenter's
    EXPECT_EQ(at(below.get(), 15, 15), green);   // and so is everything on it
    EXPECT_EQ(at(below.get(), 70, 70), green);
    EXPECT_EQ(at(below.get(), 1, 50), green);    // the border comes after the subviews

    const auto above = slice(page.get(), nullptr);
    // The container's green must not come again here, or it would cover the page shown between the
    // slices.
    EXPECT_EQ(at(above.get(), 50, 50), clear);
    EXPECT_EQ(at(above.get(), 15, 15), blue);
    EXPECT_EQ(at(above.get(), 70, 70), blue);
    EXPECT_EQ(at(above.get(), 1, 50), black);

    // With no limit on either side the whole tree is drawn, the page's own background included.
    const auto whole = slice(nullptr, nullptr);
    EXPECT_EQ(at(whole.get(), 50, 50), (Pixel{255, 0, 0, 255}));
}
