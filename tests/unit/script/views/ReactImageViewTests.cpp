#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/render/Renderer.h"
#include "platform/script/views/ReactImageView.h"
#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/Device.h"
#include "tests/unit/render/SurfacePixels.h"
#include "tests/unit/script/views/SolidPng.h"

using namespace kit;
using kit::testing::Pixel;
using kit::testing::pixelAt;

// RCTImageView: which source it loads, what it draws and how, the answers it drops and the events the
// script hears.

namespace {

// Takes the view's loads and answers them when the test says.
class FakeLoader : public PictureLoader {
public:
    static std::shared_ptr<FakeLoader> create() { return std::shared_ptr<FakeLoader>(new FakeLoader); }

    void load(const std::string& uri, const Value&, Completion done) override { asked.push_back({uri, std::move(done)}); }
    // Answers the oldest load of `uri` still waiting.
    void answer(const std::string& uri, const Result<Picture>& picture)
    {
        for (auto each = asked.begin(); each != asked.end(); ++each) {
            if (each->first == uri) {
                auto done = std::move(each->second);
                asked.erase(each);
                done(picture);
                return;
            }
        }
        ADD_FAILURE() << "no load of " << uri << " is waiting";
    }
    std::vector<std::string> uris() const
    {
        std::vector<std::string> list;
        for (const auto& each : asked)
            list.push_back(each.first);
        return list;
    }

    std::vector<std::pair<std::string, Completion>> asked;

private:
    FakeLoader() : PictureLoader(0) {}
};

PictureLoader::Picture solid(int width, int height, double red, double green, double blue)
{
    return PictureLoader::decode(kit::testing::solidPng(width, height, red, green, blue)).value();
}

struct Sent {
    std::string name;
    Value body;
};

class ReactImageViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop = kit::testing::ManualMainLoop::install();
        // Two pixels a point.
        Device::useProfile("classic");
        view = ReactImageView::create(7, [this](int tag, const std::string& name, Value body) {
            EXPECT_EQ(tag, 7);
            sent.push_back({name, std::move(body)});
        }, loader);
    }
    void TearDown() override
    {
        view.reset();
        Device::useProfile("notched");
        kit::testing::ManualMainLoop::uninstall();
    }

    // As the UI manager applies a batch: the props, then the frame, then the queue runs.
    void apply(const char* props, Rect frame = {0, 0, 40, 20})
    {
        view->updateProps(Value::parse(props));
        view->setFrame(frame);
        loop->runUntilIdle();
    }
    std::vector<std::string> sentNames() const
    {
        std::vector<std::string> names;
        for (const auto& each : sent)
            names.push_back(each.name);
        return names;
    }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    std::shared_ptr<FakeLoader> loader = FakeLoader::create();
    std::shared_ptr<ReactImageView> view;
    std::vector<Sent> sent;
};

}  // namespace

TEST_F(ReactImageViewTest, TheVariantForTheViewsSizeAndTheScreensScaleIsLoaded)
{
    apply(R"({"source": [{"uri": "file:///b/logo.png", "width": 20, "height": 10, "scale": 1},
                         {"uri": "file:///b/logo@2x.png", "width": 20, "height": 10, "scale": 2},
                         {"uri": "file:///b/logo@3x.png", "width": 20, "height": 10, "scale": 3}],
             "onLoad": true})",
          {0, 0, 20, 10});
    ASSERT_EQ(loader->uris(), std::vector<std::string>{"file:///b/logo@2x.png"});
    loader->answer("file:///b/logo@2x.png", solid(40, 20, 1, 0, 0));
    ASSERT_TRUE(view->shownImage());
    EXPECT_EQ(view->shownImage()->size(), (Size{20, 10})) << "40 pixels at two a point";
    EXPECT_EQ(view->shownImage()->scale(), 2);
    ASSERT_EQ(sentNames(), std::vector<std::string>{"topLoad"});
    EXPECT_EQ(sent[0].body, Value::parse(R"({"source": {"width": 20, "height": 10, "uri": "file:///b/logo@2x.png"}})"));

    // Grown to where the @3x variant's pixels fit better: it is loaded instead.
    view->setFrame({0, 0, 30, 15});
    view->layoutIfNeeded();
    loop->runUntilIdle();
    EXPECT_EQ(loader->uris(), std::vector<std::string>{"file:///b/logo@3x.png"});
    // The same props again change nothing.
    apply(R"({"resizeMode": "cover"})", {0, 0, 30, 15});
    EXPECT_EQ(loader->asked.size(), 1u);
}

TEST_F(ReactImageViewTest, AnAnswerForASourceTheViewHasLeftIsDropped)
{
    apply(R"({"source": [{"uri": "http://127.0.0.1/a.png"}], "onLoad": true, "onError": true})");
    apply(R"({"source": [{"uri": "http://127.0.0.1/b.png"}]})");
    ASSERT_EQ(loader->uris(), (std::vector<std::string>{"http://127.0.0.1/a.png", "http://127.0.0.1/b.png"}));

    loader->answer("http://127.0.0.1/a.png", solid(2, 2, 1, 0, 0));
    EXPECT_FALSE(view->shownImage()) << "a's picture came after the view moved on to b";
    loader->answer("http://127.0.0.1/b.png", solid(3, 3, 0, 0, 1));
    ASSERT_TRUE(view->shownImage());
    EXPECT_EQ(view->shownImage()->size(), (Size{3, 3}));

    // Back to a, whose late failure then is dropped too once the view has moved on again.
    apply(R"({"source": [{"uri": "http://127.0.0.1/a.png"}]})");
    apply(R"({"source": [{"uri": "http://127.0.0.1/b.png"}]})");
    loader->answer("http://127.0.0.1/a.png", Result<PictureLoader::Picture>::failure("gone"));
    EXPECT_EQ(sentNames(), std::vector<std::string>{"topLoad"});
    EXPECT_EQ(sent[0].body["source"]["uri"], "http://127.0.0.1/b.png");
}

TEST_F(ReactImageViewTest, AViewThatWentAwayDropsItsAnswer)
{
    apply(R"({"source": [{"uri": "http://127.0.0.1/a.png"}], "onLoad": true, "onLoadEnd": true})");
    view.reset();
    loader->answer("http://127.0.0.1/a.png", solid(2, 2, 1, 0, 0));
    EXPECT_TRUE(sent.empty());
}

TEST_F(ReactImageViewTest, TheScriptHearsOfEachLoadOnlyWhenItListens)
{
    static const struct {
        const char* listens;
        bool fails;
        std::vector<std::string> events;
    } cases[] = {
        {R"("onLoadStart": true, "onLoad": true, "onLoadEnd": true, "onError": true)", false,
         {"topLoadStart", "topLoad", "topLoadEnd"}},
        {R"("onLoadStart": true, "onLoad": true, "onLoadEnd": true, "onError": true)", true,
         {"topLoadStart", "topError", "topLoadEnd"}},
        {R"("onLoad": true)", true, {}},
        {R"("onError": true)", true, {"topError"}},
        {R"("onLoad": false)", false, {}},
        {R"("unrelated": 1)", false, {}},
    };
    for (const auto& c : cases) {
        SetUp();
        apply((std::string(R"({"source": {"uri": "data:image/png;base64,AA"}, )") + c.listens + "}").c_str());
        loader->answer("data:image/png;base64,AA", c.fails ? Result<PictureLoader::Picture>::failure("the data is no picture")
                                                            : Result<PictureLoader::Picture>(solid(2, 2, 0, 1, 0)));
        EXPECT_EQ(sentNames(), c.events) << c.listens << (c.fails ? " failing" : "");
        for (const auto& each : sent) {
            if (each.name == "topError") {
                EXPECT_EQ(each.body, Value::parse(R"({"error": "the data is no picture"})"));
            }
        }
        sent.clear();
        TearDown();
    }
    SetUp();
}

TEST_F(ReactImageViewTest, TheDefaultPictureShowsUntilTheSourcesComes)
{
    apply(R"({"source": [{"uri": "http://127.0.0.1/a.png"}],
              "defaultSource": {"uri": "file:///b/placeholder@2x.png", "scale": 2, "width": 1, "height": 1}})");
    ASSERT_EQ(loader->uris(), (std::vector<std::string>{"file:///b/placeholder@2x.png", "http://127.0.0.1/a.png"}));
    loader->answer("file:///b/placeholder@2x.png", solid(2, 2, 0, 1, 0));
    ASSERT_TRUE(view->shownImage());
    EXPECT_EQ(view->shownImage()->size(), (Size{1, 1}));
    loader->answer("http://127.0.0.1/a.png", solid(5, 5, 1, 0, 0));
    EXPECT_EQ(view->shownImage()->size(), (Size{5, 5}));

    // A source that fails leaves the default picture.
    apply(R"({"source": [{"uri": "http://127.0.0.1/missing.png"}]})");
    loader->answer("http://127.0.0.1/missing.png", Result<PictureLoader::Picture>::failure("the server answered 404"));
    ASSERT_TRUE(view->shownImage());
    EXPECT_EQ(view->shownImage()->size(), (Size{1, 1}));
}

TEST_F(ReactImageViewTest, ResizeModesPlaceThePictureCornersClipItAndATintColoursItsShape)
{
    constexpr Pixel red = kit::testing::red, white = kit::testing::white;
    // A 10 x 10 red picture in a 40 x 20 view, over white.
    static const struct {
        const char* props;
        std::vector<std::pair<Point, Pixel>> pixels;
    } cases[] = {
        {R"({"resizeMode": "contain"})", {{{5, 10}, white}, {{15, 10}, red}, {{35, 10}, white}}},
        {R"({"resizeMode": "cover"})", {{{1, 1}, red}, {{38, 18}, red}}},
        {R"({"resizeMode": "stretch"})", {{{1, 1}, red}, {{38, 18}, red}}},
        {R"({"resizeMode": "center"})", {{{5, 5}, white}, {{20, 10}, red}, {{14, 10}, white}}},
        {R"({"resizeMode": "repeat"})", {{{5, 5}, red}, {{35, 15}, red}, {{25, 5}, red}}},
        {R"({"resizeMode": "sideways"})", {{{1, 1}, red}, {{38, 18}, red}}},  // cover
        {R"({"resizeMode": "cover", "borderRadius": 10})", {{{0.5, 0.5}, white}, {{20, 10}, red}, {{39.5, 19.5}, white}}},
        // processColor's 0xff0000ff: the picture's shape in blue, in every resize mode.
        {R"({"resizeMode": "contain", "tintColor": 4278190335})", {{{5, 10}, white}, {{15, 10}, kit::testing::blue}}},
        {R"({"resizeMode": "repeat", "tintColor": 4278190335})", {{{35, 15}, kit::testing::blue}}},
    };
    for (const auto& c : cases) {
        SetUp();
        auto root = View::create({0, 0, 40, 20});
        root->addSubview(view);
        apply((std::string(R"({"source": {"uri": "file:///p.png"}})")).c_str());
        view->updateProps(Value::parse(c.props));
        loader->answer("file:///p.png", solid(10, 10, 1, 0, 0));
        const auto surface = Renderer::render(*root, 2);
        for (const auto& [point, expected] : c.pixels) {
            const Pixel seen = pixelAt(surface.get(), static_cast<int>(point.x * 2), static_cast<int>(point.y * 2));
            EXPECT_TRUE(seen.near(expected, 8)) << c.props << " at " << point.x << "," << point.y << ": " << seen;
        }
        TearDown();
    }
    SetUp();
}
