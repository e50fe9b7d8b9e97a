#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/script/host/ServerBundle.h"
#include "tools/BundleServe.h"
#include "tools/DevServerAddress.h"

// Where a development run asks for its bundle, and what `talvenor bundle serve` takes.
namespace {

TEST(DevServerAddressTest, ALoopbackServerGivesItsDevelopmentBundleForIos)
{
    const struct {
        const char* server;
        const char* bundle;
    } cases[] = {
        {"http://127.0.0.1:8081", "http://127.0.0.1:8081/index.bundle?platform=ios&dev=true"},
        {"http://127.0.0.1:8081/", "http://127.0.0.1:8081/index.bundle?platform=ios&dev=true"},
        {"https://localhost:9000", "https://localhost:9000/index.bundle?platform=ios&dev=true"},
        {"http://[::1]:8081", "http://[::1]:8081/index.bundle?platform=ios&dev=true"},
        {"http://127.0.0.2", "http://127.0.0.2/index.bundle?platform=ios&dev=true"},
    };
    for (const auto& c : cases) {
        const auto bundle = devServerBundleURL(c.server);
        ASSERT_TRUE(bundle) << c.server << ": " << bundle.error();
        EXPECT_EQ(bundle.value(), c.bundle);
        EXPECT_TRUE(kit::ServerBundle::isServerLocation(bundle.value()));
    }
    EXPECT_EQ(devServerBundleURL(defaultDevServer).value(), "http://127.0.0.1:8081/index.bundle?platform=ios&dev=true");
}

TEST(DevServerAddressTest, OtherSchemesHostsAndPartsAreRefusedSayingWhy)
{
    const struct {
        const char* server;
        const char* why;
    } cases[] = {
        {"ftp://127.0.0.1:8081", "not an http or https address"},
        {"file:///tmp/index.bundle", "not an http or https address"},
        {"127.0.0.1:8081", "not an http or https address"},
        {"", "not an http or https address"},
        {"http://192.0.2.1:8081", "must be on this machine"},
        {"http://example.com:8081", "must be on this machine"},
        {"http://127.0.0.1.example.com", "must be on this machine"},
        {"http://user@127.0.0.1:8081", "a user, a query or a fragment"},
        {"http://127.0.0.1:8081/?x=1", "a user, a query or a fragment"},
        {"http://127.0.0.1:8081/#top", "a user, a query or a fragment"},
    };
    for (const auto& c : cases) {
        const auto bundle = devServerBundleURL(c.server);
        ASSERT_FALSE(bundle) << c.server;
        EXPECT_NE(bundle.error().find(c.why), std::string::npos) << c.server << ": " << bundle.error();
    }
}

TEST(DevServerAddressTest, LogLinesNameTheServerWithoutTheBundlePath)
{
    EXPECT_EQ(kit::ServerBundle::serverOf("http://127.0.0.1:8081/index.bundle?platform=ios&dev=true"),
              "http://127.0.0.1:8081");
    EXPECT_EQ(kit::ServerBundle::serverOf("https://[::1]:9000"), "https://[::1]:9000");
    EXPECT_FALSE(kit::ServerBundle::isServerLocation("/home/station/main.jsbundle"));
    EXPECT_FALSE(kit::ServerBundle::isServerLocation("file:///home/station/main.jsbundle"));
}

std::optional<BundleServeOptions> parsed(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"talvenor", "bundle", "serve"});
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    return parseBundleServe(static_cast<int>(argv.size()), argv.data());
}

TEST(BundleServeTest, TakesAnAppDirectoryAndAPortThatDefaultsTo8081)
{
    const auto plain = parsed({"app"});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->app, "app");
    EXPECT_EQ(plain->port, 8081);
    const auto ported = parsed({"--port", "19000", "app"});
    ASSERT_TRUE(ported);
    EXPECT_EQ(ported->port, 19000);

    const std::vector<std::vector<std::string>> wrong = {
        {}, {"--port", "8082"}, {"app", "--port"}, {"app", "--port", "0"}, {"app", "--port", "65536"},
        {"app", "--port", "80x"}, {"app", "--port", ""}, {"app", "other"}, {"app", "--host", "0.0.0.0"},
    };
    for (const auto& arguments : wrong) {
        SCOPED_TRACE(arguments.empty() ? "(nothing)" : arguments.back());
        EXPECT_FALSE(parsed(arguments));
    }
}

}  // namespace
