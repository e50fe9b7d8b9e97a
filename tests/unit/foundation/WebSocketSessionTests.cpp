#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/MainQueue.h"
#include "platform/foundation/WebSocketSession.h"
#include "platform/foundation/WebSocketTaskDelegate.h"
#include "tests/unit/support/LoopbackHttpServer.h"
#include "tests/unit/support/LoopbackWebSocketServer.h"
#include "tests/unit/support/TemporaryDirectory.h"
#include "tests/unit/support/TestCertificate.h"
#include "tests/unit/support/WaitUntil.h"

// The sessions under the script's WebSocket, against WebSocket servers on 127.0.0.1: whose
// certificates they take, and what a session's end does to its sockets.
namespace kit::testing {
namespace {

// What a task's delegate heard, as "open <protocol>", "text <data>", "binary <size>", "closed <code>"
// and "failed <message>".
class HeardEvents : public WebSocketTaskDelegate {
public:
    std::vector<std::string> events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool ended() const
    {
        const auto heard = events();
        return !heard.empty() && (heard.back().starts_with("closed") || heard.back().starts_with("failed"));
    }

    void didOpenWithProtocol(const std::shared_ptr<WebSocketTask>&, const std::string& protocol) override
    {
        add("open " + protocol);
    }
    void didReceiveMessage(const std::shared_ptr<WebSocketTask>&, WebSocketMessage message) override
    {
        add(message.type == WebSocketMessage::Type::text ? "text " + message.data
                                                          : "binary " + std::to_string(message.data.size()));
    }
    void didCloseWithCode(const std::shared_ptr<WebSocketTask>&, int code, const std::string&) override
    {
        add("closed " + std::to_string(code));
    }
    void didFailWithError(const std::shared_ptr<WebSocketTask>&, const std::string& message) override
    {
        add("failed " + message);
    }

private:
    void add(std::string event)
    {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
        }
        MainQueue::async([] {});
    }

    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

std::shared_ptr<WebSocketTask> opened(WebSocketSession& session, const std::string& address,
                                      const std::shared_ptr<HeardEvents>& delegate)
{
    auto task = session.webSocketTask(WebSocketRequest(*URL::parse(address)), delegate);
    task->resume();
    return task;
}

std::shared_ptr<WebSocketSession> sessionTrusting(std::vector<std::string> hosts)
{
    WebSocketSessionConfiguration configuration;
    configuration.developmentCertificateHosts = std::move(hosts);
    return WebSocketSession::create(configuration);
}

}  // namespace

TEST(WebSocketSession, AServerCertificateThatFailsEvaluationIsRefusedButForADevelopmentHost)
{
    if (!canMakeCertificates())
        GTEST_SKIP() << "openssl is not installed";
    TemporaryDirectory folder;
    std::string error;
    ASSERT_TRUE(makeCertificate(folder.path(), CertificateFault::selfSigned, error)) << error;
    LoopbackWebSocketServer server({}, folder.path());
    ASSERT_TRUE(server.listening()) << server.error();

    const auto shipped = sessionTrusting({});
    const auto refused = std::make_shared<HeardEvents>();
    opened(*shipped, server.url("/echo"), refused);
    ASSERT_TRUE(waitUntil([&] { return refused->ended(); }));
    ASSERT_EQ(refused->events().size(), 1u);
    EXPECT_TRUE(refused->events()[0].starts_with("failed the server's certificate is not trusted")) << refused->events()[0];

    const auto developing = sessionTrusting({"127.0.0.1"});
    const auto trusted = std::make_shared<HeardEvents>();
    const auto task = opened(*developing, server.url("/echo"), trusted);
    ASSERT_TRUE(waitUntil([&] { return !trusted->events().empty(); }));
    task->sendMessage({WebSocketMessage::Type::text, "odds"});
    ASSERT_TRUE(waitUntil([&] { return trusted->events().size() == 2; }));
    task->cancelWithCloseCode(NSURLSessionWebSocketCloseCodeNormalClosure, "");
    ASSERT_TRUE(waitUntil([&] { return trusted->ended(); }));
    EXPECT_EQ(trusted->events(), (std::vector<std::string>{"open ", "text odds", "closed 1000"}));
}

TEST(WebSocketSession, AnEndingSessionClosesItsSocketsGivesUpThoseOpeningAndEachDelegateHearsItsLastWord)
{
    LoopbackWebSocketServer server;
    // Takes the handshake and never answers it; the wait below hears of the request.
    LoopbackHttpServer silent([](const HttpRequest&) {
        MainQueue::async([] {});
        return HttpReply::hanging();
    });
    auto session = WebSocketSession::create();
    const auto open = std::make_shared<HeardEvents>();
    const auto opening = std::make_shared<HeardEvents>();
    opened(*session, server.url("/echo"), open);
    opened(*session, "ws://127.0.0.1:" + std::to_string(silent.port()) + "/", opening);
    ASSERT_TRUE(waitUntil([&] { return !open->events().empty() && !silent.requests().empty(); }));

    session.reset();
    EXPECT_EQ(open->events(), (std::vector<std::string>{"open ", "closed 1001"}));
    EXPECT_EQ(opening->events(), (std::vector<std::string>{"failed the web socket session has ended"}));
    ASSERT_TRUE(waitUntil([&] { return server.openSockets() == 0; }));
    EXPECT_EQ(server.closeCodes(), std::vector<int>{NSURLSessionWebSocketCloseCodeGoingAway});
}

}  // namespace kit::testing
