#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/Application.h"
#include "tests/unit/script/modules/CoreModuleFixture.h"
#include "tests/unit/support/RecordingOpener.h"

using namespace kit;
using kit::testing::CoreModuleFixture;

// React Native's Linking: addresses go to the application's opener, except those of this machine.

namespace {

class LinkingManagerFixture : public CoreModuleFixture {
protected:
    void SetUp() override
    {
        CoreModuleFixture::SetUp();
        Application::shared().setURLOpener(opener);
    }
    void TearDown() override
    {
        CoreModuleFixture::TearDown();
        Application::shared().setURLOpener(nullptr);
    }
    std::shared_ptr<RecordingOpener> opener =
        std::make_shared<RecordingOpener>(std::set<std::string>{"https", "mailto", "file", "data"});
};

}  // namespace

TEST_F(LinkingManagerFixture, WebAndAppAddressesOpenAndLocalOnesNeverReachTheOpener)
{
    run(R"JS(
const Linking = NativeModules.LinkingManager;
const cases = {
  https: 'https://example.com/a?token=secret', mailto: 'mailto:help@example.com', unknown: 'weixin://pay',
  file: 'file:///etc/passwd', data: 'data:text/plain,hello', javascript: 'javascript:alert(1)', junk: 'not an address',
  number: 42,
};
for (const [name, address] of Object.entries(cases)) {
  check('open ' + name, Linking.openURL(address));
  check('can ' + name, Linking.canOpenURL(address));
}
check('initial', Linking.getInitialURL());
)JS");
    static const struct {
        const char* name;
        const char* opened;
        const char* canOpen;
    } cases[] = {
        {"https", R"({"value": true})", R"({"value": true})"},
        {"mailto", R"({"value": true})", R"({"value": true})"},
        {"unknown", R"({"code": "EUNSPECIFIED", "message": "Unable to open URL: weixin://pay"})", R"({"value": false})"},
        {"file", R"({"code": "EUNSPECIFIED", "message": "Unable to open URL: file: addresses are not opened"})",
         R"({"value": false})"},
        {"data", R"({"code": "EUNSPECIFIED", "message": "Unable to open URL: data: addresses are not opened"})",
         R"({"value": false})"},
        {"javascript", R"({"code": "EUNSPECIFIED", "message": "Unable to open URL: javascript: addresses are not opened"})",
         R"({"value": false})"},
        {"junk", R"({"code": "EUNSPECIFIED", "message": "Invalid URL: \"not an address\""})",
         R"({"code": "EUNSPECIFIED", "message": "Invalid URL: \"not an address\""})"},
        {"number", R"({"code": "EUNSPECIFIED", "message": "Invalid URL: 42"})",
         R"({"code": "EUNSPECIFIED", "message": "Invalid URL: 42"})"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(waitForRecord(std::string("open ") + c.name)) << c.name;
        ASSERT_TRUE(waitForRecord(std::string("can ") + c.name)) << c.name;
        EXPECT_EQ(recorded(std::string("open ") + c.name), Value::parse(c.opened)) << c.name;
        EXPECT_EQ(recorded(std::string("can ") + c.name), Value::parse(c.canOpen)) << c.name;
    }
    ASSERT_TRUE(waitForRecord("initial"));
    EXPECT_EQ(recorded("initial"), Value::parse(R"({"value": null})"));
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"https://example.com/a?token=secret", "mailto:help@example.com",
                                                        "weixin://pay"}))
        << "file: and data: never reach an opener, even one that would take them";
    EXPECT_TRUE(logged(log::Level::warn, "file: addresses are never handed to another app"));
}
