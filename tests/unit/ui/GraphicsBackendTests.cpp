#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/GraphicsBackend.h"
#include "platform/ui/Image.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextMeasure.h"
#include "tests/unit/support/LogLines.h"
#include "tests/unit/support/TemporaryDirectory.h"

using namespace kit;

namespace {

// Runs a test with no graphics backend installed, and puts the program's back afterwards, with the
// assets folder pointed at a folder of the test's own. The log is read from before the backend goes:
// work left on other threads by earlier tests may measure text in between.
class GraphicsBackendAbsent : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = GraphicsBackend::shared();
        GraphicsBackend::install(nullptr);
        if (const char* old = std::getenv("TALVENOR_ASSETS"))
            oldAssets_ = old;
        ::setenv("TALVENOR_ASSETS", assets.path().c_str(), 1);
    }
    void TearDown() override
    {
        reinstall();
        if (oldAssets_)
            ::setenv("TALVENOR_ASSETS", oldAssets_->c_str(), 1);
        else
            ::unsetenv("TALVENOR_ASSETS");
    }

    void reinstall() { GraphicsBackend::install(previous_); }

    kit::testing::LogLines log;
    kit::testing::TemporaryDirectory assets;

private:
    std::shared_ptr<GraphicsBackend> previous_;
    std::optional<std::string> oldAssets_;
};

// A small PNG: one opaque red pixel.
const std::string onePixelPNG(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01"
    "\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00"
    "\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    69);

}  // namespace

TEST_F(GraphicsBackendAbsent, ImagesAreNoneAndTextMeasuresNothingEachSayingWhy)
{
    // Named after the folder, so no earlier run has it in the image cache.
    const std::string name = "dot-" + assets.path().filename().string();
    kit::testing::TemporaryDirectory::write(assets / (name + ".svg"),
                                            R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="2"/>)");
    const auto font = Font::systemFont(14);

    EXPECT_EQ(Image::named(name), nullptr);
    EXPECT_EQ(Image::drawn({4, 2}, 2, [](Painter&) {}), nullptr);
    EXPECT_EQ(Image::withData(onePixelPNG), nullptr);
    EXPECT_EQ(log.count("no image named \"" + name + "\": no graphics backend is installed"), 1u);
    EXPECT_EQ(log.count("cannot draw a 8x4 pixel bitmap: no graphics backend is installed"), 1u);
    EXPECT_EQ(log.count("69 bytes of png are not decoded: no graphics backend is installed"), 1u);
    // Text is measured at every layout: it says so once.
    EXPECT_EQ(measureText("Talvenor", *font), (Size{0, 0}));
    EXPECT_EQ(measureText("Talvenor", *font, 100, 0), (Size{0, 0}));
    EXPECT_EQ(log.count("all text measures 0x0: no graphics backend is installed"), 1u);

    // Installed again, the same calls draw and measure; the asset not found before is looked for anew.
    reinstall();
    const auto asset = Image::named(name);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->size(), (Size{4, 2}));
    EXPECT_NE(Image::drawn({4, 2}, 2, [](Painter&) {}), nullptr);
    const auto picture = Image::withData(onePixelPNG);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->size(), (Size{1, 1}));
    const Size text = measureText("Talvenor", *font);
    EXPECT_GT(text.width, 0);
    EXPECT_GT(text.height, 0);
}
