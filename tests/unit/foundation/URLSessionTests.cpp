/*
 * Runs URLSession against a loopback HTTP server and checks both what the completion receives and
 * what the server saw. The fixture owns a session; its helpers start a task, copy the completion's
 * arguments to the main queue and wait there for them. Tests that count completions then destroy
 * the session, because only after that can no further one arrive. Tests of limits and cookies
 * replace the session with one made from their own configuration. Some also read the log, to check
 * what it tells and what it must leave out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/URLSession.h"
#include "tests/unit/support/LogLines.h"
#include "tests/unit/support/LoopbackHttpServer.h"
#include "tests/unit/support/WaitUntil.h"

using kit::HTTPURLResponse;
using kit::MainQueue;
using kit::URL;
using kit::URLError;
using kit::URLRequest;
using kit::URLSession;
using kit::testing::HttpReply;
using kit::testing::HttpRequest;
using kit::testing::LogLines;
using kit::testing::LoopbackHttpServer;
using kit::testing::waitUntil;

namespace {

// What a completion was given, copied to the main thread where the test reads it.
struct Outcome {
    // Counted, not just flagged, so that a second completion for one task shows up.
    int calls = 0;
    std::string data;
    // Stays empty when the load failed; an HTTP error status still fills it.
    std::optional<HTTPURLResponse> response;
    std::optional<URLError> error;
    // Recorded inside the completion, before the hop to the main queue.
    bool onDelegateQueue = false;
    std::thread::id thread;
};

// The address has to parse, since the result is unwrapped unchecked.
URLRequest requestFor(const std::string& address)
{
    return URLRequest(URL::parse(address).value());
}

class URLSessionTest : public ::testing::Test {
protected:
    // Returns a task that has not been started. The outcome is shared with the completion, so it
    // stays alive even if the test has stopped waiting.
    std::shared_ptr<kit::URLSessionDataTask> makeTask(URLRequest request, const std::shared_ptr<Outcome>& outcome)
    {
        // Only the queue's address goes into the completion. A shared pointer to the session would
        // add an owner, and resetting the fixture's session would no longer destroy it.
        kit::SerialQueue* queue = &session->delegateQueue();
        return session->dataTask(std::move(request), [outcome, queue](std::string data,
                                                                      std::optional<HTTPURLResponse> response,
                                                                      std::optional<URLError> error) {
            // Both facts are about the thread running the completion, so they are taken before the
            // work moves to the main queue.
            const bool onQueue = queue->isCurrent();
            const auto thread = std::this_thread::get_id();
            // Captures by value because the completion's parameters are gone by the time this
            // runs. Since the outcome is written only on the main queue, the tests can read it
            // there without a lock.
            MainQueue::async([=] {
                ++outcome->calls;
                outcome->data = data;
                outcome->response = response;
                outcome->error = error;
                outcome->onDelegateQueue = onQueue;
                outcome->thread = thread;
            });
        });
    }

    // Returns after the first completion and so says nothing about a second. Tests that need
    // exactly one call destroySessionAndSettle before they look at the count.
    static bool waitFor(const std::shared_ptr<Outcome>& outcome)
    {
        return waitUntil([&] { return outcome->calls > 0; });
    }

    // Drops its task pointer right after resume and relies on the session to carry the load
    // through. On a timeout it still returns the untouched outcome, which is why callers assert
    // that a response or an error is present before reading it.
    std::shared_ptr<Outcome> load(URLRequest request)
    {
        auto outcome = std::make_shared<Outcome>();
        makeTask(std::move(request), outcome)->resume();
        EXPECT_TRUE(waitFor(outcome)) << "no completion within 5 s";
        return outcome;
    }

    // Destroying the session waits for its completions, so once a marker posted afterwards has run
    // on the main thread, every completion there will ever be has been counted.
    void destroySessionAndSettle()
    {
        // Has to come before the marker is posted: completions post their results to the main
        // queue while the session goes down, and the marker must stand behind them.
        session.reset();
        bool settled = false;
        MainQueue::async([&] { settled = true; });
        EXPECT_TRUE(waitUntil([&] { return settled; }));
    }

    // GoogleTest builds a new fixture for each test, so no cookies, limits or running tasks carry
    // over.
    std::shared_ptr<URLSession> session = URLSession::create();
};

// Resolves once the server has seen a request.
class Arrival {
public:
    // Setting a promise twice throws, and a server handler may run more than once, hence
    // call_once.
    void signal() { std::call_once(once_, [this] { promise_.set_value(); }); }
    // The time limit turns a request that never arrives into a failed assertion instead of a hang.
    bool wait() { return future_.wait_for(std::chrono::seconds(5)) == std::future_status::ready; }

private:
    std::once_flag once_;
    std::promise<void> promise_;
    // Must stay below promise_: members are initialised in declaration order, and this one reads
    // the promise.
    std::future<void> future_ = promise_.get_future();
};

}  // namespace

TEST(URLRequest, HeaderNamesCompareCaseInsensitivelyAndKeepTheirFirstPlaceAndSpelling)
{
    URLRequest request = requestFor("http://127.0.0.1/");
    request.setValue("text/plain", "Content-Type");
    request.setValue("1", "X-Token");
    // Replaces the value set two lines above but leaves the field first in the list, spelled as it
    // was then.
    request.setValue("application/json", "content-type");
    request.addValue("gzip", "Accept-Encoding");
    // Adding joins onto the field already there, giving "gzip, br", where setting would have left
    // only "br".
    request.addValue("br", "ACCEPT-ENCODING");
    request.headers.removeValue("x-token");

    // Compared index by index, so the order of the fields and the spelling of their names are
    // checked along with the values.
    const kit::HTTPHeaderFields::Field expected[] = {{"Content-Type", "application/json"},
                                                     {"Accept-Encoding", "gzip, br"}};
    ASSERT_EQ(request.headers.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(request.headers.fields()[i], expected[i]);
    EXPECT_EQ(request.valueForHTTPHeaderField("CONTENT-TYPE"), "application/json");
    EXPECT_EQ(request.valueForHTTPHeaderField("X-Token"), std::nullopt);
    // Neither was set above, so these are the defaults of a new request.
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.timeoutInterval, 60);
}

TEST_F(URLSessionTest, GetDeliversBodyAndResponseHeadersAndReloadAddsNoHeaderOfItsOwn)
{
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply{200, {{"X-Game-Id", "7"}}, "hello 彩票"}; });
    URLRequest request = requestFor(server.url("/hello?id=1"));
    request.cachePolicy = kit::NSURLRequestReloadIgnoringLocalCacheData;

    const auto outcome = load(request);
    ASSERT_TRUE(outcome->response);
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(outcome->response->statusCode, 200);
    EXPECT_EQ(outcome->data, "hello 彩票");
    EXPECT_EQ(outcome->response->valueForHTTPHeaderField("x-game-id"), "7");
    // With no redirect on the way, the response carries the address that was asked for, query
    // included.
    EXPECT_EQ(outcome->response->url, request.url);

    const auto seen = server.requests();
    // Guards the indexing that follows and shows that the load was not sent twice.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/hello?id=1");
    EXPECT_FALSE(seen[0].header("Cache-Control"));
    EXPECT_FALSE(seen[0].header("Pragma"));
    EXPECT_FALSE(seen[0].header("Expect"));
}

TEST_F(URLSessionTest, PostSendsItsBytesAndHeadersButNeverAHeaderThatWouldSplitTheRequestNorLogsSecrets)
{
    LogLines log;
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply{201, {}, "item-created"}; });
    URLRequest request = requestFor(server.url("/items?member=s3cr3t"));
    request.method = "POST";
    // Eleven bytes: six of plain text, a NUL, 0xff, and three for the UTF-8 character. The
    // explicit length carries the body past the NUL.
    request.body = std::string("a=1&b=\0\xff彩", 11);
    request.setValue("application/octet-stream", "Content-Type");
    request.setValue("tok-4711", "X-Talvenor-Token");
    // Sent as it is, the line break would end this field and turn the rest into a header of its
    // own. The field is left out whole, and the request still goes through.
    request.setValue("a\r\nInjected: 1", "X-Evil");

    const auto outcome = load(request);
    ASSERT_TRUE(outcome->response);
    EXPECT_EQ(outcome->response->statusCode, 201);
    EXPECT_EQ(outcome->data, "item-created");

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, request.body);
    EXPECT_EQ(seen[0].header("x-talvenor-token"), "tok-4711");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(seen[0].header("Injected"), std::nullopt);
    EXPECT_EQ(seen[0].header("X-Evil"), std::nullopt);

    bool loggedFinish = false;
    for (const auto& line : log.lines()) {
        // The address is given without its query, which holds one of the secrets, so the log may
        // name the path but not what follows it.
        const bool namesTheLoad = line.find("POST " + server.url("/items")) != std::string::npos;
        loggedFinish |= namesTheLoad && line.find("201") != std::string::npos;
        // Covers the query, a header value, the request body, the response body and the refused
        // header.
        for (const char* secret : {"s3cr3t", "tok-4711", "a=1&b", "item-created", "Injected"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    EXPECT_TRUE(loggedFinish);
}

TEST_F(URLSessionTest, ServerErrorIsAResponseWithItsBodyNotAnError)
{
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply{500, {}, "boom"}; });
    const auto outcome = load(requestFor(server.url("/fail")));
    // An error means that no usable answer came back. A 500 is a complete answer, so status and
    // body are delivered as for a 200.
    EXPECT_FALSE(outcome->error);
    ASSERT_TRUE(outcome->response);
    EXPECT_EQ(outcome->response->statusCode, 500);
    EXPECT_EQ(outcome->data, "boom");
}

TEST_F(URLSessionTest, SilentServerTimesOutAfterTheRequestsTimeoutInterval)
{
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply::hanging(); });
    URLRequest request = requestFor(server.url("/slow"));
    // Far below the default of 60 seconds, so ending within the 5 seconds allowed below shows that
    // the request's own value was used.
    request.timeoutInterval = 0.3;

    const auto start = std::chrono::steady_clock::now();
    const auto outcome = load(request);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(outcome->error);
    EXPECT_FALSE(outcome->response);
    EXPECT_EQ(outcome->error->domain, kit::NSURLErrorDomain);
    EXPECT_EQ(outcome->error->code, kit::NSURLErrorTimedOut);
    EXPECT_EQ(outcome->error->description, "The request timed out.");
    // Leaves 0.05 s of slack under the 0.3 s interval for differences between timers.
    EXPECT_GE(elapsed.count(), 0.25);
    EXPECT_LT(elapsed.count(), 5);
}

TEST_F(URLSessionTest, RefusedConnectionCannotConnectToHost)
{
    // The connection fails before any HTTP is spoken, so there is an error and no response.
    const auto outcome = load(requestFor("http://127.0.0.1:" + std::to_string(LoopbackHttpServer::closedPort()) + "/"));
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code, kit::NSURLErrorCannotConnectToHost);
    EXPECT_FALSE(outcome->response);
}

TEST_F(URLSessionTest, RedirectsAreFollowedOnlyToHttpAndOnlySoFar)
{
    LoopbackHttpServer server([](const HttpRequest& request) {
        if (request.path == "/to-http")
            return HttpReply{302, {{"Location", "/final"}}, ""};
        if (request.path == "/to-ftp")
            return HttpReply{302, {{"Location", "ftp://127.0.0.1/"}}, ""};
        if (request.path == "/loop")
            return HttpReply{302, {{"Location", "/loop"}}, ""};
        return HttpReply{200, {}, "arrived at " + request.path};
    });
    // A status of 0 marks a case that must end in an error; then error holds the expected code and
    // finalPath is null. The direct ftp address uses the HTTP server's own port, so a client that
    // tried it anyway would leave a trace in the request list.
    const struct {
        std::string address;
        long status;
        long error;
        const char* finalPath;
    } cases[] = {
        {server.url("/to-http"), 200, 0, "/final"},
        {server.url("/to-ftp"), 0, kit::NSURLErrorUnsupportedURL, nullptr},
        {"ftp://127.0.0.1:" + std::to_string(server.port()) + "/", 0, kit::NSURLErrorUnsupportedURL, nullptr},
        {server.url("/loop"), 0, kit::NSURLErrorHTTPTooManyRedirects, nullptr},
    };
    for (const auto& c : cases) {
        const auto outcome = load(requestFor(c.address));
        if (c.status) {
            ASSERT_TRUE(outcome->response) << c.address;
            EXPECT_EQ(outcome->response->statusCode, c.status) << c.address;
            // The response names the address it finally came from, not the one first asked for.
            EXPECT_EQ(outcome->response->url.path(), c.finalPath) << c.address;
            EXPECT_EQ(outcome->data, std::string("arrived at ") + c.finalPath);
        } else {
            ASSERT_TRUE(outcome->error) << c.address;
            EXPECT_EQ(outcome->error->code, c.error) << c.address;
        }
    }

    int toFtp = 0;
    int loop = 0;
    for (const auto& request : server.requests()) {
        // Adds 1 for a matching path and 0 otherwise.
        toFtp += request.path == "/to-ftp";
        loop += request.path == "/loop";
        EXPECT_NE(request.path, "/") << "an ftp address reached the http server";
    }
    // The redirect itself was fetched once; the ftp address it points to was refused without a
    // retry.
    EXPECT_EQ(toFtp, 1);
    // The first request plus 16 followed redirects; the next redirect ends the load with an error.
    EXPECT_EQ(loop, 17);
}

TEST_F(URLSessionTest, CancellingARunningTaskCompletesItOnceWithCancelled)
{
    // Declared before the server, whose handler refers to it, so it is destroyed after the server.
    Arrival arrival;
    LoopbackHttpServer server([&](const HttpRequest&) {
        arrival.signal();
        return HttpReply::hanging();
    });
    auto outcome = std::make_shared<Outcome>();
    auto task = makeTask(requestFor(server.url("/wait")), outcome);
    task->resume();
    // Makes sure the request is really under way. Cancelling sooner could end the task before it
    // was sent, which is the case the next test covers.
    ASSERT_TRUE(arrival.wait());
    EXPECT_EQ(task->state(), kit::NSURLSessionTaskStateRunning);

    task->cancel();
    // Neither a second cancel nor a resume after it may restart the task or complete it again.
    task->cancel();
    task->resume();
    ASSERT_TRUE(waitFor(outcome));
    // waitFor stops at the first completion, so a wrong second one could still be on its way until
    // the session is gone.
    destroySessionAndSettle();
    EXPECT_EQ(outcome->calls, 1);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code, kit::NSURLErrorCancelled);
    // The test's own pointer keeps the task readable after its session has been destroyed.
    EXPECT_EQ(task->state(), kit::NSURLSessionTaskStateCompleted);
}

TEST_F(URLSessionTest, CancellingBeforeResumeCompletesWithCancelledAndSendsNothing)
{
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply{200, {}, "unexpected"}; });
    auto outcome = std::make_shared<Outcome>();
    auto task = makeTask(requestFor(server.url("/never")), outcome);
    // A new task waits for resume and does nothing by itself.
    EXPECT_EQ(task->state(), kit::NSURLSessionTaskStateSuspended);
    task->cancel();
    // Resuming a task that is already cancelled must not send it after all.
    task->resume();
    ASSERT_TRUE(waitFor(outcome));
    destroySessionAndSettle();
    EXPECT_EQ(outcome->calls, 1);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code, kit::NSURLErrorCancelled);
    // Checked after the session is gone, when no late request can follow.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(URLSessionTest, DestroyingTheSessionCancelsRunningAndSuspendedTasksOnceEach)
{
    Arrival arrival;
    LoopbackHttpServer server([&](const HttpRequest&) {
        arrival.signal();
        return HttpReply::hanging();
    });
    auto running = std::make_shared<Outcome>();
    auto suspended = std::make_shared<Outcome>();
    makeTask(requestFor(server.url("/wait")), running)->resume();
    // The caller lets go of the suspended task at once; the session still answers it.
    makeTask(requestFor(server.url("/later")), suspended);
    // Holds the test until the first task is on the wire, so that one running and one suspended
    // task meet the destruction.
    ASSERT_TRUE(arrival.wait());

    destroySessionAndSettle();
    for (const auto& outcome : {running, suspended}) {
        EXPECT_EQ(outcome->calls, 1);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->code, kit::NSURLErrorCancelled);
    }
    // Only the running task reached the server; the suspended one was answered without being sent.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(URLSessionTest, CompletionsRunOnTheSessionsDelegateQueueNotTheCallersThreadOrMain)
{
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply{204, {}, ""}; });
    auto first = std::make_shared<Outcome>();
    auto second = std::make_shared<Outcome>();
    std::thread::id caller;
    // Starts the tasks from a third thread, so that the caller's thread and the main thread can be
    // told apart. The join makes it sound to read caller afterwards.
    std::thread([&] {
        caller = std::this_thread::get_id();
        makeTask(requestFor(server.url("/a")), first)->resume();
        makeTask(requestFor(server.url("/b")), second)->resume();
    }).join();
    ASSERT_TRUE(waitUntil([&] { return first->calls && second->calls; }));

    for (const auto& outcome : {first, second}) {
        EXPECT_TRUE(outcome->onDelegateQueue);
        EXPECT_NE(outcome->thread, caller);
        EXPECT_NE(outcome->thread, std::this_thread::get_id());
        ASSERT_TRUE(outcome->response);
        EXPECT_EQ(outcome->response->statusCode, 204);
    }
    // Both completions ran on the one thread of the serial delegate queue.
    EXPECT_EQ(first->thread, second->thread);
    EXPECT_EQ(session->delegateQueue().name(), "kit.urlsession");
}

TEST_F(URLSessionTest, SessionReleasedByItsOwnCompletionShutsDownCleanly)
{
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply{200, {}, "bye"}; });
    // Shared because the flag is set from a main queue task that holds its own copy.
    auto released = std::make_shared<bool>(false);
    auto own = URLSession::create();
    // The completion captures its own session, so a started load keeps the session alive. The
    // lambda is mutable because it resets that captured copy.
    own->dataTask(requestFor(server.url("/last")), [own, released](std::string, auto, auto) mutable {
           // The last owner goes here, on the session's own delegate queue.
           own.reset();
           MainQueue::async([released] { *released = true; });
       })->resume();
    // If the completion has not run yet, its copy is now the only owner, and the session is
    // destroyed from within its own queue.
    own.reset();
    // The flag is posted after the reset inside the completion, so seeing it means that the reset
    // returned and did not wait for itself.
    EXPECT_TRUE(waitUntil([&] { return *released; }));
}

TEST_F(URLSessionTest, AnAnswerLongerThanTheRequestsLimitEndsTheTaskWithoutItsBody)
{
    const std::string body(100'000, 'x');
    LoopbackHttpServer server([&](const HttpRequest&) { return HttpReply{200, {}, body}; });
    // A limit of 0 means none, a body of exactly the limit still fits, and one byte less is too
    // little: 100,000 against 99,999.
    for (const auto& [limit, fits] : std::vector<std::pair<std::size_t, bool>>{{0, true}, {100'000, true}, {99'999, false}}) {
        URLRequest request = requestFor(server.url("/big"));
        request.maximumBodyBytes = limit;
        const auto outcome = load(request);
        EXPECT_EQ(!outcome->error, fits) << limit;
        // A refused answer delivers no part of its body, not even what had arrived before the
        // limit.
        EXPECT_EQ(outcome->data.size(), fits ? body.size() : 0u) << limit;
        if (!fits) {
            EXPECT_EQ(outcome->error->code, kit::NSURLErrorDataLengthExceedsMaximum);
        }
    }
}

TEST_F(URLSessionTest, ASessionThatKeepsCookiesSendsThemBackAndTellsTheirValues)
{
    LoopbackHttpServer server([](const HttpRequest& request) {
        // One path hands out two cookies; any other path answers with the Cookie header it
        // received, so the body shows what the client sent.
        if (request.path == "/set")
            return HttpReply{200, {{"Set-Cookie", "msid=s-1; Path=/; HttpOnly"}, {"Set-Cookie", "other=o"}}, "set"};
        return HttpReply{200, {}, request.header("Cookie").value_or("(none)")};
    });
    kit::URLSessionConfiguration keeping;
    keeping.keepsCookies = true;
    // The configuration is given at creation, so the fixture's default session has to be replaced.
    session = URLSession::create(keeping);
    EXPECT_FALSE(session->cookieValue("msid"));
    // The outcome is not needed, but load waits for the completion, so the cookies can be asked
    // for next.
    load(requestFor(server.url("/set")));
    EXPECT_EQ(session->cookieValue("msid"), "s-1");
    EXPECT_EQ(session->cookieValue("other"), "o");
    EXPECT_FALSE(session->cookieValue("missing"));
    const auto sent = load(requestFor(server.url("/echo")));
    // Searches instead of comparing, because both cookies apply to this path and their order does
    // not matter here.
    EXPECT_NE(sent->data.find("msid=s-1"), std::string::npos) << sent->data;

    // A session that does not keep cookies neither sends nor tells them.
    session = URLSession::create();
    // Offers the cookies to the new session first; without this, the empty answer below would
    // prove nothing.
    load(requestFor(server.url("/set")));
    EXPECT_EQ(load(requestFor(server.url("/echo")))->data, "(none)");
    EXPECT_FALSE(session->cookieValue("msid"));
}

TEST_F(URLSessionTest, AnEndlessAnswerStopsAtTheLimitAtOnceWhileTheMainQueueRuns)
{
    LogLines log;
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply::streaming(std::string(64 * 1024, 'x')); });
    // The last field is the limit that must take effect: the session's when the request names
    // none, otherwise the request's. In the third case the session has no limit at all and the
    // request's 512 KiB still applies.
    const struct {
        std::size_t sessionLimit;
        std::optional<std::size_t> requestLimit;
        std::size_t limit;
    } cases[] = {
        {kit::URLSessionConfiguration().maximumBodyBytes, std::nullopt, 20 * 1024 * 1024},  // every session's default
        {kit::URLSessionConfiguration().maximumBodyBytes, 1024 * 1024, 1024 * 1024},
        {0, 512 * 1024, 512 * 1024},
    };
    for (const auto& c : cases) {
        kit::URLSessionConfiguration configuration;
        configuration.maximumBodyBytes = c.sessionLimit;
        session = URLSession::create(configuration);
        // The server's counters run on across the cases, so each case measures from where the last
        // one ended.
        const std::size_t sentBefore = server.streamedBytes();
        const int endedBefore = server.streamsEndedByClient();
        URLRequest request = requestFor(server.url("/endless"));
        request.maximumBodyBytes = c.requestLimit;

        // The main queue keeps doing other work while the answer pours in.
        auto ticks = std::make_shared<int>(0);
        // The task posts itself again on each run. It holds only a weak pointer to itself, since a
        // shared one would form a cycle and keep it running and allocated for good.
        auto tick = std::make_shared<std::function<void()>>();
        *tick = [ticks, weakTick = std::weak_ptr(tick)] {
            ++*ticks;
            if (auto next = weakTick.lock())
                MainQueue::async(*next);
        };
        MainQueue::async(*tick);
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = load(request);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // Ends the chain: a copy still queued finds the weak pointer empty and posts nothing more.
        // It also has its own share of ticks, so running late does no harm.
        tick.reset();
        // At least one run means that receiving the answer did not block the main queue.
        EXPECT_GT(*ticks, 0) << c.limit;

        ASSERT_TRUE(outcome->error) << c.limit;
        EXPECT_EQ(outcome->error->code, kit::NSURLErrorDataLengthExceedsMaximum);
        EXPECT_EQ(outcome->error->description, "The resource is larger than allowed.");
        // What arrived before the limit is thrown away, not handed over as if it were the answer.
        EXPECT_TRUE(outcome->data.empty());
        EXPECT_LT(elapsed.count(), 5) << c.limit;
        // The connection is dropped at the limit: what was sent is the limit and what the sockets
        // between the two ends could hold.
        EXPECT_TRUE(server.waitForStreamsEndedByClient(endedBefore + 1, 5)) << "the server kept sending";
        // For the 1 MiB limit this allows 1,048,576 + 16,777,216 = 17,825,792 bytes.
        EXPECT_LT(server.streamedBytes() - sentBefore, c.limit + 16 * 1024 * 1024) << c.limit;
        std::printf("[ measured ] limit %zu: error after %.0f ms, %zu bytes sent\n", c.limit, elapsed.count() * 1000,
                    server.streamedBytes() - sentBefore);
        // The log is shared by the cases, but their limits differ, so a line from one case cannot
        // satisfy another.
        const std::string expected = "longer than the limit of " + std::to_string(c.limit) + " bytes (error -1103)";
        const auto lines = log.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(expected) != std::string::npos && line.find(server.url("/endless")) != std::string::npos;
        })) << expected;
    }
}

TEST_F(URLSessionTest, ARequestsOwnLimitTakesThePlaceOfTheSessionsAndAnAnnouncedLengthIsRefusedUnread)
{
    LoopbackHttpServer server([](const HttpRequest& request) {
        return HttpReply{200, {}, std::string(request.path == "/long" ? 5000 : 1000, 'x')};
    });
    kit::URLSessionConfiguration configuration;
    configuration.maximumBodyBytes = 1000;
    session = URLSession::create(configuration);
    // With the session at 1000 bytes, /short fits exactly and /long does not. A request limit of 0
    // lifts the session's, 5000 raises it to just enough, and 999 lowers it to one byte too few.
    const struct {
        const char* path;
        std::optional<std::size_t> requestLimit;
        bool fits;
    } cases[] = {
        {"/short", std::nullopt, true}, {"/long", std::nullopt, false}, {"/long", 0, true},
        {"/long", 5000, true},          {"/short", 999, false},
    };
    for (const auto& c : cases) {
        URLRequest request = requestFor(server.url(c.path));
        request.maximumBodyBytes = c.requestLimit;
        const auto outcome = load(request);
        // For a request without a limit the message shows the largest std::size_t, which is what
        // -1 converts to.
        EXPECT_EQ(!outcome->error, c.fits) << c.path << " " << c.requestLimit.value_or(-1);
        if (outcome->error) {
            EXPECT_EQ(outcome->error->code, kit::NSURLErrorDataLengthExceedsMaximum);
        }
    }

    // A HEAD answer announces a length but carries no body.
    URLRequest head = requestFor(server.url("/long"));
    // No request limit is set, so the session's 1000 applies to an announced 5000. The load must
    // still succeed, because no body follows.
    head.method = "HEAD";
    const auto outcome = load(head);
    EXPECT_FALSE(outcome->error);
}

TEST_F(URLSessionTest, AnAnswerThatTricklesIsStoppedAtTheSessionsWholeLoadLimit)
{
    EXPECT_EQ(kit::URLSessionConfiguration().timeoutIntervalForResource, 60) << "every session's default";
    LogLines log;
    // A byte every 50 ms never lets the request's own 60 s of silence run out.
    LoopbackHttpServer server([](const HttpRequest&) { return HttpReply::streaming("x", 0.05); });
    kit::URLSessionConfiguration configuration;
    // Counts from the start of the load however much data arrives, unlike the request's timeout,
    // which a steady trickle keeps putting off.
    configuration.timeoutIntervalForResource = 0.5;
    session = URLSession::create(configuration);

    const auto start = std::chrono::steady_clock::now();
    const auto outcome = load(requestFor(server.url("/trickle")));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code, kit::NSURLErrorTimedOut);
    // The lower bound shows that the load was given its time, with 0.05 s of slack; the upper one
    // that the 60 s defaults played no part.
    EXPECT_GE(elapsed.count(), 0.45);
    EXPECT_LT(elapsed.count(), 5);
    // The error alone does not show that the transfer has stopped, so the server has to see the
    // client go as well.
    EXPECT_TRUE(server.waitForStreamsEndedByClient(1, 5)) << "the connection stayed open";
    const auto lines = log.lines();
    // Both time limits give the same error code, so only the log line tells that the whole-load
    // limit ended this one.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find("longer than the session's limit of 0.5 s for a whole load (error -1001)") != std::string::npos;
    }));
}
