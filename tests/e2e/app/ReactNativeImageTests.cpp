#include <gtest/gtest.h>
#include <cairo.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Unique.h"
#include "platform/foundation/Value.h"
#include "tests/e2e/support/ProgramTest.h"
#include "tests/e2e/support/SessionBus.h"
#include "tests/e2e/support/ShellCommand.h"
#include "tests/unit/render/SurfacePixels.h"
#include "tests/unit/script/views/SolidPng.h"
#include "tests/unit/support/LoopbackHttpServer.h"
#include "tests/unit/support/PrivateBus.h"
#include "tests/unit/support/TemporaryDirectory.h"

// A station's React Native app with pictures, in the real program: its own picture bundled beside it
// (the variant for the screen's scale), one from a server, and two that cannot be shown; the script
// hears of each.
namespace {

using kit::testing::HttpReply;
using kit::testing::HttpRequest;
using kit::testing::LoopbackHttpServer;
using kit::testing::TemporaryDirectory;

constexpr const char* appId = "org.talvenor.ReactNativeImageTest";
// Replaced in the built bundle by the test server's address.
constexpr const char* serverPlaceholder = "http://server.invalid";

constexpr const char* appSource = R"JS(
import React from 'react';
import {AppRegistry, Image, NativeModules, View} from 'react-native';

const server = 'http://server.invalid';
const said = (what) => (event) => console.log(what + ' ' + JSON.stringify(event.nativeEvent));

function Pictures() {
  return (
    <View style={{flex: 1, paddingTop: 100, flexDirection: 'row', backgroundColor: '#ffffff'}}>
      <Image testID="bundled" source={require('./red.png')} style={{width: 40, height: 40}} onLoad={said('loaded bundled')} />
      <Image testID="remote" source={{uri: server + '/blue.png'}} style={{width: 40, height: 40, borderRadius: 20}}
        onLoad={said('loaded remote')} />
      <Image testID="missing" source={{uri: server + '/missing.png'}} style={{width: 40, height: 40}}
        onError={said('failed missing')} />
      <Image testID="refused" source={{uri: 'ftp://127.0.0.1/x.png'}} style={{width: 40, height: 40}}
        onError={said('failed refused')} />
    </View>
  );
}

AppRegistry.registerComponent('TALVENOR', () => Pictures);
NativeModules.SplashScreen.hide();
)JS";

kit::testing::CommandResult ctl(const std::string& arguments)
{
    return kit::testing::runShellCommand(std::string(TALVENOR_BINARY) + " ctl --app " + appId + " " + arguments);
}

std::optional<kit::Value> find(const kit::Value& node, const std::string& key, const std::string& value)
{
    if (!node.is_object())
        return std::nullopt;
    if (node.value(key, "") == value)
        return node;
    for (const auto& subview : node.value("subviews", kit::Value::array()))
        if (auto found = find(subview, key, value))
            return found;
    return std::nullopt;
}

HttpReply route(const HttpRequest& request)
{
    if (request.path == "/blue.png")
        return {200, {{"Content-Type", "image/png"}}, kit::testing::solidPng(8, 8, 0, 0, 1)};
    return {404, {}, "nothing here"};
}

class ReactNativeImageTest : public kit::testing::ProgramTest {
protected:
    static void SetUpTestSuite()
    {
        app_ = new TemporaryDirectory;
        const auto app = *app_ / "app";
        std::filesystem::create_directories(app);
        TemporaryDirectory::write(app / "index.js", appSource);
        // The picture for one pixel a point is red, the one for two is green: the phone's three pixels a
        // point take the green one.
        TemporaryDirectory::write(app / "red.png", kit::testing::solidPng(8, 8, 1, 0, 0));
        TemporaryDirectory::write(app / "red@2x.png", kit::testing::solidPng(16, 16, 0, 1, 0));
        const auto built = kit::testing::runShellCommand(std::string(TALVENOR_BINARY) + " bundle build " + app.string()
                                                         + " --out " + (*app_ / "out" / "main.jsbundle").string());
        if (built.status == 0)
            bundle_ = new std::string(TemporaryDirectory::read(*app_ / "out" / "main.jsbundle"));
        else
            buildOutput_ = new std::string(built.output);
    }
    static void TearDownTestSuite()
    {
        delete app_;
        delete bundle_;
        delete buildOutput_;
    }

    void SetUp() override
    {
        ASSERT_TRUE(bundle_) << "the app did not bundle: " << (buildOutput_ ? *buildOutput_ : "");
        ASSERT_FALSE(testBus.address().empty()) << "dbus-daemon did not start";
        kit::testing::useSessionBus(testBus.address());
        infoEntries = std::string("<key>CFBundleIdentifier</key><string>") + appId + "</string>";
        // The pictures go beside the bundle the program runs.
        std::filesystem::copy(*app_ / "out" / "assets", home / "assets", std::filesystem::copy_options::recursive);
    }
    void TearDown() override
    {
        stop();
        kit::testing::useNoSessionBus();
    }

    kit::Value tree()
    {
        const auto answer = ctl("tree");
        return answer.status == 0 ? kit::Value::parse(answer.output, nullptr, false) : kit::Value();
    }

    static inline TemporaryDirectory* app_ = nullptr;
    static inline std::string* bundle_ = nullptr;
    static inline std::string* buildOutput_ = nullptr;
    TemporaryDirectory services;
    kit::testing::PrivateBus testBus{services.path()};
    LoopbackHttpServer server{route};
};

TEST_F(ReactNativeImageTest, BundledAndServedPicturesAreDrawnAndTheScriptHearsOfLoadsAndFailures)
{
    std::string bundle = *bundle_;
    for (auto at = bundle.find(serverPlaceholder); at != std::string::npos; at = bundle.find(serverPlaceholder, at))
        bundle.replace(at, std::string(serverPlaceholder).size(), server.url(""));
    // The app is a whole bundle of its own, written over whatever the run would start.
    auto arguments = prepareRun(bundle);
    TemporaryDirectory::write(home / "bundle.js", bundle);
    arguments.push_back("--development");
    child = kit::testing::spawnProgram(home.path(), arguments, output);
    ASSERT_GT(child, 0);

    ASSERT_TRUE(eventually([&] { return consoleLinesWith("loaded bundled") == 1 && consoleLinesWith("loaded remote") == 1; }))
        << ctl("tree").output;
    const auto bundled = linesWith("loaded bundled");
    ASSERT_FALSE(bundled.empty());
    EXPECT_NE(bundled[0].find(R"("height":8,)"), std::string::npos) << "16 pixels at two a point: " << bundled[0];
    EXPECT_NE(bundled[0].find(R"("width":8})"), std::string::npos) << bundled[0];
    EXPECT_NE(bundled[0].find("assets/red@2x.png"), std::string::npos) << bundled[0];
    ASSERT_TRUE(eventually([&] { return consoleLinesWith("failed missing") == 1 && consoleLinesWith("failed refused") == 1; }));
    EXPECT_NE(linesWith("failed missing")[0].find("the server answered 404"), std::string::npos);
    EXPECT_NE(linesWith("failed refused")[0].find("only http, https, data: and file: addresses"), std::string::npos);

    const auto view = tree();
    const auto local = find(view, "testID", "bundled");
    const auto remote = find(view, "testID", "remote");
    ASSERT_TRUE(local && remote) << ctl("tree").output;
    EXPECT_EQ(local->value("viewName", ""), "RCTImageView");
    EXPECT_EQ((*remote)["picture"], kit::Value::parse(R"({"width": 8, "height": 8})"));

    const auto shot = home / "shot.png";
    const auto taken = ctl("screenshot " + shot.string());
    ASSERT_EQ(taken.status, 0) << taken.output;
    const kit::Unique<cairo_surface_t, cairo_surface_destroy> picture(cairo_image_surface_create_from_png(shot.c_str()));
    ASSERT_EQ(cairo_surface_status(picture.get()), CAIRO_STATUS_SUCCESS);
    // The window's pixels a point, from its width.
    const double scale = cairo_image_surface_get_width(picture.get()) / 375.0;
    const auto pixel = [&](const kit::Value& node, double dx, double dy) {
        const auto& frame = node["frame"];
        return kit::testing::pixelAt(picture.get(), static_cast<int>((frame["x"].get<double>() + dx) * scale),
                                     static_cast<int>((frame["y"].get<double>() + dy) * scale));
    };
    const auto missing = find(view, "testID", "missing");
    ASSERT_TRUE(missing);
    const struct {
        const char* what;
        const kit::Value& node;
        double dx, dy;
        kit::testing::Pixel expected;
    } cases[] = {
        {"the bundled picture's variant for the scale, covering its view", *local, 20, 20, kit::testing::green},
        {"... to its corner", *local, 1, 1, kit::testing::green},
        {"the served picture", *remote, 20, 20, kit::testing::blue},
        {"clipped by its rounded corner", *remote, 1, 1, kit::testing::white},
        {"nothing for a failed picture", *missing, 20, 20, kit::testing::white},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(pixel(c.node, c.dx, c.dy).near(c.expected, 10)) << c.what << ": " << pixel(c.node, c.dx, c.dy);
}

}  // namespace
