#include <gtest/gtest.h>

#include "platform/foundation/Value.h"
#include "platform/script/modules/SettingsManagerModule.h"
#include "platform/ui/Device.h"
#include "tests/unit/script/modules/CoreModuleFixture.h"

using namespace kit;
using kit::testing::CoreModuleFixture;

// What React Native's JavaScript reads from the core modules as it starts, in the shapes its iOS
// code expects, on the notched phone's profile (375 × 812 points at 3×, a 44-point status bar).

namespace {

class CoreModuleConstantsFixture : public CoreModuleFixture {
protected:
    void SetUp() override
    {
        CoreModuleFixture::SetUp();
        Device::useProfile("notched");
    }
    void TearDown() override
    {
        CoreModuleFixture::TearDown();
        Device::useProfile("notched");
    }
};

}  // namespace

TEST_F(CoreModuleConstantsFixture, EachModuleGivesTheConstantsReactNativeReadsOnIOS)
{
    run(R"JS(
const pick = (module, keys) => Object.fromEntries(keys.map((key) => [key, module[key]]));
record('PlatformConstants', pick(NativeModules.PlatformConstants,
  ['systemName', 'osVersion', 'interfaceIdiom', 'isTesting', 'forceTouchAvailable', 'isMacCatalyst', 'reactNativeVersion']));
record('DeviceInfo', NativeModules.DeviceInfo.Dimensions);
record('StatusBarManager', pick(NativeModules.StatusBarManager, ['HEIGHT']));
record('RNCSafeAreaContext', NativeModules.RNCSafeAreaContext.initialWindowMetrics);
record('I18nManager', pick(NativeModules.I18nManager, ['isRTL', 'doLeftAndRightSwapInRTL']));
record('locale', typeof NativeModules.I18nManager.localeIdentifier);
record('AppState', NativeModules.AppState.initialAppState);
record('Appearance', NativeModules.Appearance.getColorScheme());
record('SettingsManager', NativeModules.SettingsManager.settings);
record('SourceCode', NativeModules.SourceCode.scriptURL);
record('done', null);
)JS");
    ASSERT_TRUE(waitForRecord("done"));
    static const struct {
        const char* module;
        const char* expected;
    } cases[] = {
        {"PlatformConstants", R"({"systemName": "iOS", "osVersion": "16.0", "interfaceIdiom": "phone", "isTesting": false,
           "forceTouchAvailable": false, "isMacCatalyst": false,
           "reactNativeVersion": {"major": 0, "minor": 81, "patch": 6, "prerelease": null}})"},
        {"DeviceInfo", R"({"window": {"width": 375, "height": 812, "scale": 3, "fontScale": 1},
                           "screen": {"width": 375, "height": 812, "scale": 3, "fontScale": 1}})"},
        {"StatusBarManager", R"({"HEIGHT": 44})"},
        {"RNCSafeAreaContext", R"({"insets": {"top": 44, "right": 0, "bottom": 34, "left": 0},
                                   "frame": {"x": 0, "y": 0, "width": 375, "height": 812}})"},
        {"I18nManager", R"({"isRTL": false, "doLeftAndRightSwapInRTL": true})"},
        {"locale", R"("string")"},
        {"AppState", R"("active")"},
        {"Appearance", R"("light")"},
        {"SettingsManager", R"({})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recorded(c.module), Value::parse(c.expected)) << c.module;
    EXPECT_EQ(recorded("SourceCode"), "file://" + (directory / "index.js").string())
        << "the bundle's pictures resolve against its file address";
}

TEST_F(CoreModuleConstantsFixture, TurningTheInterfaceSendsTheNewDimensions)
{
    run(R"JS(
on('didUpdateDimensions', (dimensions) => record('turned', dimensions.window));
record('listening', null);
)JS");
    ASSERT_TRUE(waitForRecord("listening"));
    Device::currentDevice().setValueForKey("orientation", static_cast<long>(UIDeviceOrientationLandscapeLeft));
    ASSERT_TRUE(waitForRecord("turned"));
    EXPECT_EQ(recorded("turned"), Value::parse(R"({"width": 812, "height": 375, "scale": 3, "fontScale": 1})"));
}

TEST_F(CoreModuleConstantsFixture, SettingsAndTheColourSchemeFollowWhatTheBundleSets)
{
    run(R"JS(
on('appearanceChanged', (change) => record('appearanceChanged', change));
const {SettingsManager, Appearance} = NativeModules;
SettingsManager.setValues({a: 1, b: 'two', c: [3]});
SettingsManager.deleteValues(['a', 7]);
SettingsManager.setValues('not an object');
Appearance.setColorScheme('dark');
Appearance.setColorScheme('purple');
// The queued calls reach the module before the synchronous question does.
flushNow();
record('scheme', Appearance.getColorScheme());
)JS");
    ASSERT_TRUE(waitForRecord("scheme"));
    ASSERT_TRUE(waitForRecord("appearanceChanged"));
    EXPECT_EQ(recorded("scheme"), "dark");
    EXPECT_EQ(recorded("appearanceChanged"), Value::parse(R"({"colorScheme": "dark"})"));
    const auto settings = std::dynamic_pointer_cast<SettingsManagerModule>(bridge->moduleForName("SettingsManager"));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->settings(), Value::parse(R"({"b": "two", "c": [3]})"));
    EXPECT_TRUE(logged(log::Level::error, "SettingsManager.setValues: expected an object"));
    EXPECT_TRUE(logged(log::Level::error, "SettingsManager.deleteValues: 7 is no key"));
    EXPECT_TRUE(logged(log::Level::error, "\"purple\" is none of light, dark and unspecified"));
}
