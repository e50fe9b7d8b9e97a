/*
 * Exercises DemoAyncTask without the captcha widget: registration answered from the configuration,
 * the form encoding, and the POST that asks a server to validate a check. The HTTP cases run
 * against a server on the loopback interface that keeps the request and sends a prepared reply.
 * Results come back by two routes, the completion handler and the delegate, and both end up in one
 * Waiter. A test reads that Waiter's outcomes only after waitForBoth has returned true.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/URLSession.h"
#include "tests/unit/support/LoopbackHttpServer.h"
#include "verify/DemoAyncTask.h"

namespace {

using kit::testing::HttpReply;
using kit::testing::HttpRequest;
using kit::testing::LoopbackHttpServer;

struct Outcome {
    bool passed = false;
    std::optional<kit::CaptchaError> error;
};

// Records what the task tells its delegate; completions arrive on the session's queue.
struct Waiter : DemoAyncTaskDelegate {
    // Guards both outcomes, which the session's queue writes while the test's thread waits for
    // them.
    std::mutex mutex;
    std::condition_variable changed;
    // Each is empty until its callback has come, which tells a callback that never ran apart from
    // one that reported a failure.
    std::optional<Outcome> completed, told;

    void asyncTaskDidFinish(bool finished, const std::optional<kit::CaptchaError>& error) override
    {
        std::lock_guard lock(mutex);
        told = Outcome{finished, error};
        changed.notify_all();
    }
    void complete(bool passed, std::optional<kit::CaptchaError> error)
    {
        std::lock_guard lock(mutex);
        completed = Outcome{passed, std::move(error)};
        changed.notify_all();
    }
    // Both callbacks, and the rest of the completion after them (its log line), so nothing of it still
    // runs when the test ends.
    bool waitForBoth()
    {
        std::unique_lock lock(mutex);
        // The predicate covers callbacks that came before the wait began and a wake-up after only
        // one of the two. If either is still missing after 20 seconds, the result is false.
        const bool both = changed.wait_for(lock, std::chrono::seconds(20), [&] { return completed && told; });
        // The mutex must be free before the sync below: a callback still on the queue may need it
        // to finish, and waiting for that callback while holding it would deadlock.
        lock.unlock();
        kit::URLSession::shared()->delegateQueue().sync([] {});
        return both;
    }
};

HttpReply reply(int status, std::string body, std::string type = "application/json")
{
    HttpReply made;
    made.status = status;
    made.headers = {{"Content-Type", std::move(type)}};
    made.body = std::move(body);
    return made;
}

TEST(DemoAyncTaskTest, RegistrationIsAnsweredFromTheConfigurationWithoutARequest)
{
    auto task = DemoAyncTask::create("http://127.0.0.1:1/validate");
    task->setConfigDic({{"gt", "G"}, {"challenge", "C"}, {"success", 1}});
    std::optional<kit::CaptchaRegistration> got;
    task->registerChallenge([&](std::optional<kit::CaptchaRegistration> registration, std::optional<kit::CaptchaError> error) {
        EXPECT_FALSE(error);
        got = registration;
    });
    // `got` is a local captured by reference and read straight after the call, so this also
    // demands that the handler runs before registerChallenge returns.
    ASSERT_TRUE(got);
    EXPECT_EQ(got->gt, "G");
    EXPECT_EQ(got->challenge, "C");
    EXPECT_EQ(got->success, 1);
    EXPECT_FALSE(task->registerDataTask());

    task->setConfigDic(kit::Value::object());
    task->registerChallenge([&](std::optional<kit::CaptchaRegistration> registration, std::optional<kit::CaptchaError>) { got = registration; });
    EXPECT_EQ(got->gt, "") << "a configuration without gt still registers";
}

TEST(DemoAyncTaskTest, TheFormBodyEncodesEachKeyAndValueSoNoneAddsAField)
{
    // Left as it is, the first value would read as the field challenge=a followed by a field b=c.
    // A space becomes %20, not a plus sign, and other text is escaped byte by byte as UTF-8: 中 is
    // the three bytes E4 B8 AD.
    EXPECT_EQ(DemoAyncTask::formBody({{"challenge", "a&b=c"}, {"seccode", "x+y|jordan"}, {"validate", "中文 v"}}),
              "challenge=a%26b%3Dc&seccode=x%2By%7Cjordan&validate=%E4%B8%AD%E6%96%87%20v");
    EXPECT_EQ(DemoAyncTask::formBody({{"n", 7}}), "n=7");
    EXPECT_EQ(DemoAyncTask::formBody(kit::Value::array()), "");
}

TEST(DemoAyncTaskTest, TheValidationPassesOnlyOnA200WhoseStatusIsExactlySuccess)
{
    // `error` says whether an error comes with the refusal, `wrapped` whether that error carries
    // an underlying one. A 200 with another status is a plain refusal without an error. The last
    // body holds 1,048,576 characters of padding, so it is over 1 MiB, and it is refused although
    // its status is right.
    const struct {
        const char* name;
        HttpReply answer;
        bool passed;
        bool error;
        bool wrapped;
    } cases[] = {
        {"success", reply(200, R"({"status":"success"})"), true, false, false},
        {"letter case", reply(200, R"({"status":"Success"})"), false, false, false},
        {"fail", reply(200, R"({"status":"fail"})"), false, false, false},
        {"201", reply(201, R"({"status":"success"})"), false, true, false},
        {"HTML", reply(200, "<html>busy</html>", "text/html"), false, true, true},
        {"huge", reply(200, R"({"status":"success","padding":")" + std::string(1 << 20, 'x') + R"("})"), false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the server, whose handler writes to it, so that it is destroyed after
        // the server.
        std::optional<HttpRequest> seen;
        LoopbackHttpServer server([&](const HttpRequest& request) {
            seen = request;
            return c.answer;
        });
        auto task = DemoAyncTask::create(server.url("/demo/gt/validate-slide"));
        auto waiter = std::make_shared<Waiter>();
        task->setDelegate(waiter);
        // The handler holds the waiter by shared pointer, so a late completion still has somewhere
        // to write if an assertion has ended the test.
        task->validate({{"challenge", "C"}, {"validate", "V&x=1"}},
                       [waiter](bool passed, std::optional<kit::CaptchaError> error) { waiter->complete(passed, std::move(error)); });
        ASSERT_TRUE(waiter->waitForBoth());
        EXPECT_EQ(waiter->completed->passed, c.passed);
        EXPECT_EQ(waiter->told->passed, c.passed);
        // An assertion rather than an expectation, because the lines below dereference the error.
        ASSERT_EQ(waiter->completed->error.has_value(), c.error);
        if (c.error) {
            EXPECT_EQ(waiter->completed->error->type, kit::CaptchaErrorTypeCustomTask);
            EXPECT_EQ(waiter->completed->error->description, "Error occur.");
            EXPECT_EQ(waiter->completed->error->underlying.has_value(), c.wrapped);
        }
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->method, "POST");
        // The value V&x=1 arrives with its & and = escaped, so the server sees two fields and not
        // a third named x.
        EXPECT_EQ(seen->body, "challenge=C&validate=V%26x%3D1");
        EXPECT_EQ(seen->header("Content-Type"), "application/x-www-form-urlencoded;charset=UTF-8");
        // The one header of the request; the rest is what HTTP and the transport always send.
        std::vector<std::string> names;
        for (const auto& field : seen->headers)
            names.push_back(field.first);
        // Sorted so that the comparison does not depend on the order in which the headers were
        // sent.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Accept", "Accept-Encoding", "Content-Length", "Content-Type", "Host"}));
    }
}

TEST(DemoAyncTaskTest, AServerThatIsNotThereFailsWithTheTransportErrorWrapped)
{
    // A server is started only to learn a port that was free, and is destroyed at the end of the
    // block, so nothing of this test listens there when the request goes out.
    int port = 0;
    {
        LoopbackHttpServer gone([](const HttpRequest&) { return reply(200, "{}"); });
        // The text after the last colon is the port and a slash, such as 40123/, and stoi stops at
        // the slash.
        port = std::stoi(gone.url("/").substr(gone.url("/").rfind(':') + 1));
    }
    auto task = DemoAyncTask::create("http://127.0.0.1:" + std::to_string(port) + "/validate");
    auto waiter = std::make_shared<Waiter>();
    task->setDelegate(waiter);
    task->validate({{"challenge", "C"}}, [waiter](bool passed, std::optional<kit::CaptchaError> error) { waiter->complete(passed, std::move(error)); });
    ASSERT_TRUE(waiter->waitForBoth());
    EXPECT_FALSE(waiter->completed->passed);
    ASSERT_TRUE(waiter->completed->error);
    EXPECT_TRUE(waiter->completed->error->underlying);
}

}  // namespace
