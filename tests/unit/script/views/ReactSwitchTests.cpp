#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/render/Renderer.h"
#include "platform/script/uimanager/ViewRegistry.h"
#include "platform/script/views/ReactSwitch.h"
#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Window.h"
#include "tests/unit/render/SurfacePixels.h"
#include "tests/unit/support/LogLines.h"

using namespace kit;
using kit::testing::Pixel;
using kit::testing::pixelAt;

// RCTSwitch as the UI manager mounts it: what its props draw, what the script hears when the user
// flips it, and how the script keeps or undoes the flip.

namespace {

struct Heard {
    int tag;
    std::string name;
    Value body;
};

// A root view (tag 1) holding a switch (tag 2) at (10, 10), at its own size.
class ReactSwitchFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop = kit::testing::ManualMainLoop::install();
        window = Window::create({0, 0, 100, 60});
        window->makeKeyAndVisible();
        root = View::create({0, 0, 100, 60});
        root->setBackgroundColor(Color::white());
        window->addSubview(root);
        registry = std::make_shared<ViewRegistry>([this](int tag, const std::string& name, Value body) {
            events.push_back({tag, name, std::move(body)});
        });
        registry->addRoot(1, root);
        MountBatch batch;
        batch.created = {{2, "RCTSwitch", {{"value", false}}}};
        batch.children = {{1, {2}}};
        batch.frames = {{2, {10, 10, 51, 31}}};
        registry->apply(batch);
        view = std::dynamic_pointer_cast<ReactSwitch>(registry->view(2));
        ASSERT_TRUE(view);
        window->layoutIfNeeded();
    }
    void TearDown() override { kit::testing::ManualMainLoop::uninstall(); }

    void update(Value props)
    {
        MountBatch batch;
        batch.updated = {{2, std::move(props)}};
        registry->apply(batch);
    }
    void command(Value name, Value arguments)
    {
        MountBatch batch;
        batch.commands = {{2, std::move(name), std::move(arguments)}};
        registry->apply(batch);
    }
    void tap()
    {
        window->sendTouch(TouchPhase::began, {35, 25});
        window->sendTouch(TouchPhase::ended, {35, 25});
    }
    void settle() { loop->advance(Switch::animationDuration + 0.05); }
    bool isOn() const { return view->control()->isOn(); }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> root;
    std::shared_ptr<ViewRegistry> registry;
    std::shared_ptr<ReactSwitch> view;
    std::vector<Heard> events;
};

constexpr Pixel defaultOff{233, 233, 235, 255};
constexpr Pixel defaultOn{52, 199, 89, 255};

}  // namespace

TEST_F(ReactSwitchFixture, ItsPropsPaintTheTrackAndTheThumb)
{
    // processColor's 0xAARRGGBB, as the script sends colours. The points are the root's: the bare
    // track (the end the thumb is not at), and the thumb's middle.
    static const struct {
        const char* name;
        Value props;
        Pixel track;
        std::optional<Pixel> thumb;
    } cases[] = {
        {"off, the phone's colours", {{"value", false}}, defaultOff, kit::testing::white},
        {"on, the phone's colours", {{"value", true}}, defaultOn, kit::testing::white},
        {"on, in onTintColor",
         {{"value", true}, {"onTintColor", 0xff0000ffu}},
         kit::testing::blue,
         kit::testing::white},
        {"off, in tintColor", {{"value", false}, {"tintColor", 0xffff0000u}}, kit::testing::red, kit::testing::white},
        {"the thumb in thumbTintColor",
         {{"value", true}, {"thumbTintColor", 0xff00ff00u}},
         defaultOn,
         kit::testing::green},
        {"disabled, faded",
         {{"value", false}, {"disabled", true}, {"tintColor", 0xff000000u}},
         {128, 128, 128, 255},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        update({{"onTintColor", nullptr}, {"tintColor", nullptr}, {"thumbTintColor", nullptr}, {"disabled", nullptr}});
        update(c.props);
        settle();
        const bool on = c.props["value"].get<bool>();
        const auto surface = Renderer::render(*root, 1);
        const Pixel track = pixelAt(surface.get(), on ? 20 : 50, 25);
        const Pixel thumb = pixelAt(surface.get(), on ? 46 : 25, 25);
        EXPECT_TRUE(track.near(c.track, 4)) << track;
        if (c.thumb) {
            EXPECT_TRUE(thumb.near(*c.thumb, 4)) << thumb;
        }
        EXPECT_TRUE(pixelAt(surface.get(), 5, 25).near(kit::testing::white)) << "nothing outside the switch";
    }
}

TEST_F(ReactSwitchFixture, AFlipIsSentAndTheScriptKeepsOrUndoesIt)
{
    tap();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].tag, 2);
    EXPECT_EQ(events[0].name, "topChange");
    EXPECT_EQ(events[0].body, (Value{{"value", true}, {"target", 2}}));
    EXPECT_TRUE(isOn());
    EXPECT_EQ(view->description()["value"], true);

    // The script keeps it: the value prop follows, and other props sent later do not move the thumb.
    update({{"value", true}});
    update({{"onTintColor", 0xff0000ffu}});
    settle();
    EXPECT_TRUE(isOn());
    EXPECT_DOUBLE_EQ(view->control()->thumbPosition(), 1);

    // The next flip the script refuses: Switch.js sends setValue with the value it holds.
    tap();
    EXPECT_FALSE(isOn());
    command("setValue", Value::array({true}));
    settle();
    EXPECT_TRUE(isOn());
    EXPECT_DOUBLE_EQ(view->control()->thumbPosition(), 1);
    command(0, Value::array({false}));
    EXPECT_FALSE(isOn()) << "by its number too";

    // Commands that cannot be followed change nothing and are said.
    kit::testing::LogLines log;
    command("setValue", Value::array({"yes"}));
    command("toggle", Value::array({true}));
    EXPECT_FALSE(isOn());
    EXPECT_EQ(log.count(log::Level::warn), 2u);

    // A disabled switch does not flip.
    events.clear();
    update({{"disabled", true}});
    tap();
    EXPECT_FALSE(isOn());
    EXPECT_TRUE(events.empty());
}
