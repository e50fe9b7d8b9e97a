#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/MainQueue.h"
#include "platform/script/host/ServerBundle.h"
#include "tests/unit/support/LogLines.h"
#include "tests/unit/support/LoopbackHttpServer.h"
#include "tests/unit/support/WaitUntil.h"

// A development server's bundle, fetched with the URL session: waited for while the server is not up,
// handed on whole once it answers, and a failure when it answers with an error instead of a bundle.
namespace {

using kit::testing::HttpReply;
using kit::testing::HttpRequest;
using kit::testing::LogLines;
using kit::testing::LoopbackHttpServer;
using kit::testing::waitUntil;

struct Delivery {
    std::optional<kit::Result<std::string>> source;
};

std::shared_ptr<kit::ServerBundle> load(const std::string& url, const std::shared_ptr<Delivery>& delivery)
{
    return kit::ServerBundle::load(url, [delivery](kit::Result<std::string> source) {
        kit::MainQueue::async([delivery, source = std::move(source)] { delivery->source = source; });
    });
}

constexpr const char* bundlePath = "/index.bundle?platform=ios&dev=true";

TEST(ServerBundleTest, AServerThatIsNotUpIsAskedAgainUntilItAnswersAndSaidSoOnce)
{
    LogLines log(LogLines::WakingTheMainQueue{});
    const int port = LoopbackHttpServer::closedPort();
    const std::string server = "http://127.0.0.1:" + std::to_string(port);
    auto delivery = std::make_shared<Delivery>();
    const auto bundle = load(server + bundlePath, delivery);
    const std::string unreachable = "the dev server at " + server + " cannot be reached";
    ASSERT_TRUE(waitUntil([&] { return log.any(unreachable); }));

    LoopbackHttpServer up([](const HttpRequest& request) {
        return request.path == bundlePath ? HttpReply{200, {}, "var __fbBatchedBridge = {};"} : HttpReply{404, {}, ""};
    }, port);
    ASSERT_TRUE(waitUntil([&] { return delivery->source.has_value(); }));
    ASSERT_TRUE(*delivery->source) << delivery->source->error();
    EXPECT_EQ(delivery->source->value(), "var __fbBatchedBridge = {};");
    EXPECT_EQ(log.count(unreachable), 1u) << "said once, however many times it asked";
    EXPECT_EQ(log.count("the dev server at " + server + " answers now"), 1u);
}

TEST(ServerBundleTest, AnAnswerThatIsNotABundleIsAFailureWithTheServersWords)
{
    const struct {
        HttpReply reply;
        const char* told;
    } cases[] = {
        {{500, {{"Content-Type", "application/json"}}, R"J({"type":"SyntaxError","message":"index.js: Unexpected token (3:4)"})J"},
         "could not make the bundle (HTTP 500): index.js: Unexpected token (3:4)"},
        {{500, {}, R"J({"message":"index.js: Unexpected token\n\u001b[90m 3 |\u001b[39m const x = ;"})J"},
         "(HTTP 500): index.js: Unexpected token\n 3 | const x = ;"},
        {{404, {}, "Cannot GET /index.bundle"}, "could not make the bundle (HTTP 404): Cannot GET /index.bundle"},
    };
    for (const auto& c : cases) {
        LoopbackHttpServer server([&](const HttpRequest&) { return c.reply; });
        auto delivery = std::make_shared<Delivery>();
        const auto bundle = load(server.url(bundlePath), delivery);
        ASSERT_TRUE(waitUntil([&] { return delivery->source.has_value(); }));
        ASSERT_FALSE(*delivery->source);
        EXPECT_NE(delivery->source->error().find(c.told), std::string::npos) << delivery->source->error();
    }
}

}  // namespace
