#include <gtest/gtest.h>
#include <cairo.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Unique.h"
#include "platform/foundation/Value.h"
#include "tests/e2e/support/ReactNativeProgramTest.h"
#include "tests/unit/render/SurfacePixels.h"
#include "tests/unit/script/views/SolidPng.h"
#include "tests/unit/support/LoopbackHttpServer.h"

// A station's React Native app with pictures, in the real program: its own picture bundled beside it
// (the variant for the screen's scale), one from a server, and two that cannot be shown; the script
// hears of each.
namespace {

using kit::testing::HttpReply;
using kit::testing::HttpRequest;
using kit::testing::LoopbackHttpServer;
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


HttpReply route(const HttpRequest& request)
{
    if (request.path == "/blue.png")
        return {200, {{"Content-Type", "image/png"}}, kit::testing::solidPng(8, 8, 0, 0, 1)};
    return {404, {}, "nothing here"};
}

class ReactNativeImageTest : public kit::testing::ReactNativeProgramTest {
protected:
    static void SetUpTestSuite()
    {
        // The picture for one pixel a point is red, the one for two is green: the phone's three pixels a
        // point take the green one.
        bundleApp({{"index.js", appSource},
                   {"red.png", kit::testing::solidPng(8, 8, 1, 0, 0)},
                   {"red@2x.png", kit::testing::solidPng(16, 16, 0, 1, 0)}});
    }
    static void TearDownTestSuite() { forgetApp(); }

    LoopbackHttpServer server{route};
};

TEST_F(ReactNativeImageTest, BundledAndServedPicturesAreDrawnAndTheScriptHearsOfLoadsAndFailures)
{
    std::string served = bundle();
    for (auto at = served.find(serverPlaceholder); at != std::string::npos; at = served.find(serverPlaceholder, at))
        served.replace(at, std::string(serverPlaceholder).size(), server.url(""));
    startApp(true, served);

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
