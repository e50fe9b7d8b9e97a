#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/render/CairoPainter.h"
#include "platform/render/ImageContent.h"
#include "platform/ui/Image.h"
#include "tests/unit/render/SurfacePixels.h"
#include "tests/unit/support/LogLines.h"
#include "tests/unit/support/TemporaryDirectory.h"

using namespace kit;
using kit::testing::LogLines;
using kit::testing::pixelAt;

namespace {

// Sets an environment variable for one test and puts the old value back afterwards.
class ScopedEnvironment {
public:
    // Remembers the current value and then overwrites it. The name is kept as a bare pointer, so
    // it must outlive this object; the string literals used here do.
    ScopedEnvironment(const char* name, const std::string& value) : name_(name)
    {
        // The old value is copied because the pointer getenv returns may no longer hold once
        // setenv has run.
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    // Empty when the variable was not set at all, which differs from set to an empty string: the
    // destructor then removes it.
    std::optional<std::string> old_;
};

}  // namespace

TEST(Image, EveryAssetThePagesNameLoadsAtItsDrawnSize)
{
    static const struct {
        const char* name;
        Size size;
    } cases[] = {
        {"lauchScreen", {375, 812}}, {"topbar_bg", {375, 88}},     {"back_w", {25, 25}},
        {"service_w", {25, 25}},     {"blue_btn", {50, 50}},       {"red_btn", {50, 50}},
        {"web_home", {22, 22}},      {"web_ref", {22, 22}},        {"web_line", {42, 1}},
        {"zanwujilu", {209, 150}},   {"zanwuwangluo", {209, 150}}, {"wanglouyichang", {209, 150}},
        {"zhanweikaifang", {209, 150}},
    };
    // One log spans the whole loop, so a warning from a single asset is enough to fail the test.
    LogLines log;
    for (const auto& c : cases) {
        const auto image = Image::named(c.name);
        // Stops the test here, since the lines below dereference the image.
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_EQ(image->size(), c.size) << c.name;
        EXPECT_EQ(image->name(), c.name);
        EXPECT_TRUE(image->content().svg) << c.name;
    }
    // The streamed part is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST(Image, TheSameNameGivesTheSameLoadedImage)
{
    EXPECT_EQ(Image::named("back_w"), Image::named("back_w"));
}

TEST(Image, AMissingNameGivesNoneAndOneWarningNamingItAndThePathTried)
{
    const kit::testing::TemporaryDirectory folder;
    // The folder is empty, so the lookup has nothing to find and the path it reports is known.
    const ScopedEnvironment assets("TALVENOR_ASSETS", folder.path().string());
    LogLines log;
    EXPECT_EQ(Image::named("no_such_picture"), nullptr);
    const auto lines = log.lines();
    // Must be an ASSERT, because lines[0] is read below.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(log.count(log::Level::warn), 1u);
    EXPECT_NE(lines[0].find("no_such_picture"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find((folder / "no_such_picture.svg").string()), std::string::npos) << lines[0];
}

TEST(Image, AnUnreadableAssetGivesNoneAndOneWarning)
{
    const kit::testing::TemporaryDirectory folder;
    // The file exists under the right name but is not well-formed XML, so the lookup succeeds and
    // the parsing fails.
    kit::testing::TemporaryDirectory::write(folder / "broken_picture.svg", "<svg this is not xml");
    const ScopedEnvironment assets("TALVENOR_ASSETS", folder.path().string());
    LogLines log;
    EXPECT_EQ(Image::named("broken_picture"), nullptr);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("broken_picture"), std::string::npos);
}

// The first name would lead out of the folder and back in if it were simply joined to the path.
// Each of the two refusals must log one line.
TEST(Image, ANameThatIsAPathIsRefused)
{
    LogLines log;
    EXPECT_EQ(Image::named("../assets/back_w"), nullptr);
    EXPECT_EQ(Image::named(""), nullptr);
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST(Image, TheAssetsFolderComesFromTheEnvironmentWhenSet)
{
    const kit::testing::TemporaryDirectory folder;
    kit::testing::TemporaryDirectory::write(
        folder / "probe_from_environment.svg",
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="34"><rect width="12" height="34"/></svg>)");
    const ScopedEnvironment assets("TALVENOR_ASSETS", folder.path().string());
    const auto image = Image::named("probe_from_environment");
    ASSERT_NE(image, nullptr);
    // Width and height differ, so swapped sides would be noticed as well as a file from the wrong
    // folder.
    EXPECT_EQ(image->size(), (Size{12, 34}));
}

// Only the width is past 8192; the height of 10 is well within it, so one side is enough for a
// refusal. The size that counts is the one the drawing declares, not the small rectangle inside
// it.
TEST(Image, AnAssetDrawnLargerThanAPictureMayBeIsRefused)
{
    const kit::testing::TemporaryDirectory folder;
    kit::testing::TemporaryDirectory::write(
        folder / "vast_drawing.svg",
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="100000" height="10"><rect width="5" height="5"/></svg>)");
    const ScopedEnvironment assets("TALVENOR_ASSETS", folder.path().string());
    LogLines log;
    EXPECT_EQ(Image::named("vast_drawing"), nullptr);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("is 100000x10 points; expected at most 8192 a side"), std::string::npos) << lines[0];
}

// The callback draws in points: at scale 2 the 1x1 rectangle has to fill all 2x2 pixels, which the
// loop checks one by one.
TEST(Image, ADrawnImageIsABitmapOfItsSizeTimesItsScale)
{
    const auto image = Image::drawn({1, 1}, 2, [](Painter& painter) { painter.fillRect({0, 0, 1, 1}, {1, 0, 0, 1}); });
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), (Size{1, 1}));
    EXPECT_EQ(image->scale(), 2);
    // A borrowed pointer: the surface belongs to the image, which has to stay alive while the
    // pixels are read.
    cairo_surface_t* bitmap = image->content().bitmap.get();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(bitmap), 2);
    EXPECT_EQ(cairo_image_surface_get_height(bitmap), 2);
    EXPECT_EQ(cairo_image_surface_get_format(bitmap), CAIRO_FORMAT_ARGB32);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x)
            EXPECT_TRUE(pixelAt(bitmap, x, y).near(kit::testing::red)) << x << "," << y << " " << pixelAt(bitmap, x, y);
    }
}

// The callback fills just the top left pixel of 3x3, so the pixel at 2,2 shows what the bitmap
// held before any drawing.
TEST(Image, ADrawnImageStartsTransparent)
{
    const auto image = Image::drawn({3, 3}, 1, [](Painter& painter) { painter.fillRect({0, 0, 1, 1}, {1, 0, 0, 1}); });
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(pixelAt(image->content().bitmap.get(), 2, 2).alpha, 0);
}

// A width of 0 and a scale of 0 both leave a bitmap without pixels; each call must add its own
// line to the log.
TEST(Image, ADrawnImageWithoutAreaGivesNoneAndAWarning)
{
    LogLines log;
    EXPECT_EQ(Image::drawn({0, 10}, 2, [](Painter&) {}), nullptr);
    EXPECT_EQ(Image::drawn({10, 10}, 0, [](Painter&) {}), nullptr);
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST(Image, ABlurredImageBlendsWhereItsColoursMeetAndKeepsItsSizeAtNoMorePixelsThanItNeeds)
{
    // Red on the left, blue on the right, 40 x 20 points at 2 pixels a point.
    const auto halves = kit::Image::drawn({40, 20}, 2, [](kit::Painter& painter) {
        painter.fillRect({0, 0, 20, 20}, {1, 0, 0, 1});
        painter.fillRect({20, 0, 20, 20}, {0, 0, 1, 1});
    });
    ASSERT_TRUE(halves);
    const auto blurred = kit::Image::blurred(*halves, 6);
    ASSERT_TRUE(blurred);
    EXPECT_EQ(blurred->size(), halves->size());
    cairo_surface_t* bitmap = blurred->content().bitmap.get();
    EXPECT_EQ(cairo_image_surface_get_width(bitmap), 80);
    const auto seam = pixelAt(bitmap, 40, 20), left = pixelAt(bitmap, 2, 20), right = pixelAt(bitmap, 77, 20);
    EXPECT_TRUE(seam.red > 60 && seam.blue > 60) << "purple where they meet: " << seam;
    EXPECT_TRUE(left.near(kit::testing::red, 10)) << left;
    EXPECT_TRUE(right.near(kit::testing::blue, 10)) << right;
    EXPECT_EQ(left.alpha, 255) << "the edges stay opaque";

    // A large picture is blurred at 512 pixels a side at most.
    const auto large = kit::Image::drawn({2000, 1000}, 1, [](kit::Painter&) {});
    ASSERT_TRUE(large);
    EXPECT_EQ(cairo_image_surface_get_width(kit::Image::blurred(*large, 10)->content().bitmap.get()), 512);
}
