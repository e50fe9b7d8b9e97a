/*
 * Runs the slide captcha widget against a demo server in the same process, or against small
 * servers that fail in a chosen way. The fixture creates a manager with a recording delegate and a
 * custom task, then solves or spoils the puzzle through key presses sent to the window. Requests
 * are answered on the main queue, so each step waits for a state before the next one. The
 * delegate's and the task's records show which callbacks came and with what.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "demo/DemoSite.h"
#include "demo/SlideCaptcha.h"
#include "platform/foundation/MainQueue.h"
#include "platform/services/captcha/CaptchaManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "tests/unit/support/LoopbackHttpServer.h"
#include "tests/unit/support/WaitUntil.h"

using namespace kit;
using kit::testing::HttpReply;
using kit::testing::HttpRequest;
using kit::testing::LoopbackHttpServer;
using kit::testing::waitUntil;

namespace {

class RecordingDelegate : public CaptchaManagerDelegate {
public:
    void captchaDidReceiveResult(CaptchaManager&, const std::string& code, const Value& result, const std::string&) override
    {
        // Recorded before onResult runs, because that callback may drop the owner's last reference
        // to the manager.
        results.emplace_back(code, result);
        if (onResult)
            onResult();
    }
    void captchaDidFail(CaptchaManager&, const CaptchaError& error) override { failures.push_back(error); }
    // The manager waits for decide, so it is called at once: stop when the check came with an
    // error, continue otherwise.
    void captchaDidReceiveCheckAnswer(CaptchaManager&, const std::string&, const std::optional<HTTPURLResponse>&,
                                      const std::optional<CaptchaError>& error,
                                      std::function<void(CaptchaDecision)> decide) override
    {
        checkErrors.push_back(error);
        decide(error ? CaptchaDecisionStop : CaptchaDecisionContinue);
    }
    void captchaUserDidClose(CaptchaManager&) override { ++closed; }

    std::vector<std::pair<std::string, Value>> results;
    std::vector<CaptchaError> failures;
    std::vector<std::optional<CaptchaError>> checkErrors;
    int closed = 0;
    // Left empty by the tests that do not need it, hence the check before the call.
    std::function<void()> onResult;
};

class RecordingTask : public CaptchaTask {
public:
    explicit RecordingTask(Value registration) : registration_(std::move(registration)) {}
    // Answers at once with the registration it was built with, so each start of the widget gets
    // the same challenge from here and the register address is not what supplies it.
    void registerChallenge(RegisterCompletion completion) override
    {
        completion(CaptchaRegistration{registration_["gt"], registration_["challenge"], registration_["success"]}, std::nullopt);
    }
    // Accepts whatever it is given. A test that cares whether the answer was right asks the demo
    // site itself.
    void validate(const Value& result, ValidateCompletion completion) override
    {
        validated.push_back(result);
        completion(true, std::nullopt);
    }
    void cancel() override { ++cancels; }

    std::vector<Value> validated;
    int cancels = 0;

private:
    Value registration_;
};

class CaptchaManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free one; address() then tells which.
        ASSERT_TRUE(site->start(0).ok());
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // A test may have let go of the manager already.
        if (manager)
            manager->stopCaptcha();
        // A run for a fixed time, not a wait on a state: it lets the fade-out end, which nothing reports.
        MainQueue::runUntil([] { return false; }, 0.3);
    }

    // The delegate and the task are set before the start, so that no callback is missed. Calling
    // it again replaces the manager, and the tests that do so stop the old one first.
    void startAgainst(const std::string& base, double timeout = 5)
    {
        manager = CaptchaManager::create(base + "/demo/gt/register-slide", base + "/demo/gt/validate-slide", timeout);
        manager->setDelegate(delegate);
        manager->registerCaptcha(nullptr);
        manager->configureCustomTask(task, nullptr);
        manager->startCaptcha(false);
    }
    // The manager is tested on each turn, since a callback may have reset it during the wait.
    bool puzzleUp() { return waitUntil([&] { return manager && manager->awaitsAnswer(); }); }
    void press(Key key, bool shift = false) { window->sendKey({key, shift}); }
    // Moves the piece with the keys, as a member without a mouse does, and submits it.
    void answerWithKeys(double x)
    {
        // The keys move whole points, so the target is rounded: 137.4 becomes 137, which is 13
        // presses with Shift and 7 without. Rounding is off by at most half a point, which is the
        // tolerance below.
        const int points = static_cast<int>(std::lround(x));
        for (int tens = 0; tens < points / 10; ++tens)
            press(Key::right, true);
        for (int ones = 0; ones < points % 10; ++ones)
            press(Key::right);
        ASSERT_NEAR(manager->view()->pieceOffset(), x, 0.5);
        press(Key::enter);
    }
    // Asks the site where the gap is for the manager's current challenge, so it is of use only
    // once a puzzle is up, and is read afresh for each answer.
    double gap() { return site->captcha().gapX(manager->challenge()).value(); }

    std::shared_ptr<DemoSite> site = DemoSite::create();
    std::shared_ptr<Window> window = Window::create({0, 0, 375, 812});
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    // Built from the site, so it must be declared after it: members are initialized in the order
    // they are declared.
    std::shared_ptr<RecordingTask> task = std::make_shared<RecordingTask>(site->captcha().registerSlide());
    std::shared_ptr<CaptchaManager> manager;
};

}  // namespace

TEST_F(CaptchaManagerTest, APlacedPieceReportsOneWithTheServersAnswerThenIsValidatedAndTheWidgetCloses)
{
    startAgainst(site->address());
    ASSERT_TRUE(puzzleUp());
    ASSERT_TRUE(manager->view()->isDescendantOf(*window));
    EXPECT_TRUE(manager->cookieValue("msid")) << "the server's session cookie is kept";

    // Left at the start stays put; Shift moves ten points.
    press(Key::left);
    EXPECT_EQ(manager->view()->pieceOffset(), 0);
    // Ten points and then one make 11; the same two steps back return the piece to 0.
    press(Key::right, true);
    press(Key::right);
    EXPECT_EQ(manager->view()->pieceOffset(), 11);
    press(Key::left, true);
    press(Key::left);
    EXPECT_EQ(manager->view()->pieceOffset(), 0);

    // The owner may let go of the widget when told: it lives on until it has closed.
    const std::string challenge = manager->challenge();
    // From the moment the result arrives the manager here is null, so the checks below use the
    // copied challenge, the delegate, the task and the window.
    delegate->onResult = [&] { manager.reset(); };
    answerWithKeys(gap());
    ASSERT_TRUE(waitUntil([&] { return !delegate->results.empty(); }));
    ASSERT_EQ(delegate->results[0].first, "1");
    const Value& result = delegate->results[0].second;
    EXPECT_EQ(result["challenge"], challenge);
    ASSERT_EQ(task->validated, std::vector<Value>{result}) << "the custom task validates what was reported";
    // The site accepts the reported values for this challenge, so they are its own answer and not
    // something the widget made up.
    EXPECT_EQ(site->captcha().validate(challenge, result["validate"], result["seccode"])["status"], "success");
    EXPECT_TRUE(waitUntil([&] { return window->subviews().empty(); })) << "the widget closes itself";
    // Closing after success is not the user's close and must not be reported as one.
    EXPECT_EQ(delegate->closed, 0);
}

TEST_F(CaptchaManagerTest, WrongAnswersShakeAndBringANewPuzzleAndTheThirdInARowReportsZero)
{
    startAgainst(site->address());
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(puzzleUp());
        // Waiting for an answer alone could be true of the old puzzle as well; only a different
        // piece image proves that a new one has come.
        const auto piece = manager->view()->pieceView()->image();
        // Misses by at least 80 points wherever the gap is: a gap at 150 is answered with 0, one
        // at 90 with 200, and one at 120 also with 200.
        answerWithKeys(gap() > 120 ? 0 : 200);
        ASSERT_TRUE(waitUntil([&] { return manager->awaitsAnswer() && manager->view()->pieceView()->image() != piece; }))
            << "attempt " << attempt << " brought no new puzzle";
        EXPECT_EQ(manager->view()->message(), CaptchaTexts::forLanguage(0).wrong);
        // The first two failures stay within the widget; the third is reported, once.
        EXPECT_EQ(delegate->results.size(), attempt == 3 ? 1u : 0u) << attempt;
    }
    // The failure carries an empty object and does not go to the task for validation, and the
    // widget stays open.
    EXPECT_EQ(delegate->results[0], (std::pair<std::string, Value>{"0", Value::object()}));
    EXPECT_TRUE(task->validated.empty());
    EXPECT_TRUE(manager->isShowing());
}

TEST_F(CaptchaManagerTest, EscapeAndTheCloseButtonAreTheUsersCloseAndCancelTheTask)
{
    startAgainst(site->address());
    ASSERT_TRUE(puzzleUp());
    press(Key::escape);
    EXPECT_EQ(delegate->closed, 1);
    EXPECT_FALSE(manager->isShowing());
    // At least one, as the exact number of cancels is not part of what is promised.
    EXPECT_GE(task->cancels, 1);

    // The same manager can be started again after the user has closed it.
    manager->startCaptcha(false);
    ASSERT_TRUE(puzzleUp());
    manager->view()->closeButton()->sendActionsForControlEvent(ControlEvent::touchUpInside);
    EXPECT_EQ(delegate->closed, 2);
    EXPECT_TRUE(delegate->results.empty());
}

TEST_F(CaptchaManagerTest, AServerThatFailsTheWidgetReachesTheErrorCallbackAndTheWidgetStaysToRetry)
{
    const Value registration = site->captcha().registerSlide();
    // A real puzzle is the base for the bad replies, so each differs in one respect: the 500 has a
    // good body, and the one that is not a PNG has a good status.
    const Value good = site->captcha().puzzle(registration["gt"], registration["challenge"]).value();
    Value notPNG = good;
    notPNG["image"] = "data:image/png;base64,R0lGODlhAQABAAAAACw=";
    const struct {
        const char* name;
        HttpReply reply;
        long type;
    } cases[] = {
        {"500", HttpReply{500, {}, toJSON(good)}, CaptchaErrorTypeServer},
        {"HTML", HttpReply{200, {{"Content-Type", "text/html"}}, "<html>busy</html>"}, CaptchaErrorTypeServer},
        {"not a PNG", HttpReply{200, {}, toJSON(notPNG)}, CaptchaErrorTypeServer},
        {"silent", HttpReply::hanging(), CaptchaErrorTypeNetwork},
    };
    for (const auto& c : cases) {
        // A new server for each reply. The manager is stopped at the end of the round, before its
        // server goes away.
        LoopbackHttpServer server([&](const HttpRequest&) { return c.reply; });
        delegate->failures.clear();
        // The silent server never replies, so that case ends only by this timeout. It is kept
        // short for that reason, and it counts as a network error, not a server error.
        startAgainst(server.url(""), 0.5);
        ASSERT_TRUE(waitUntil([&] { return !delegate->failures.empty(); })) << c.name;
        EXPECT_EQ(delegate->failures[0].type, c.type) << c.name;
        EXPECT_TRUE(manager->isShowing()) << c.name;
        // The widget is still on screen but has no puzzle to answer, only the message that loading
        // failed.
        EXPECT_FALSE(manager->awaitsAnswer()) << c.name;
        EXPECT_EQ(manager->view()->message(), CaptchaTexts::forLanguage(0).loadFailed) << c.name;
        manager->stopCaptcha();
    }
    delegate->failures.clear();
    // Nothing listens on this port, so the connection itself fails, which is a network error too.
    startAgainst("http://127.0.0.1:" + std::to_string(LoopbackHttpServer::closedPort()));
    ASSERT_TRUE(waitUntil([&] { return !delegate->failures.empty(); }));
    EXPECT_EQ(delegate->failures[0].type, CaptchaErrorTypeNetwork);
}

TEST_F(CaptchaManagerTest, ACheckTheServerCannotAnswerIsToldWithItsErrorAndBringsANewPuzzle)
{
    const Value registration = site->captcha().registerSlide();
    const std::string puzzle = toJSON(site->captcha().puzzle(registration["gt"], registration["challenge"]).value());
    // Puzzles load normally and every other request gets a 502, so it is the check of the answer
    // that fails.
    LoopbackHttpServer server([&](const HttpRequest& request) {
        return request.path.starts_with("/demo/gt/get-slide") ? HttpReply{200, {}, puzzle} : HttpReply{502, {}, "bad gateway"};
    });
    startAgainst(server.url(""));
    ASSERT_TRUE(puzzleUp());
    // Submits the piece where it stands. Its position does not matter, because the server fails
    // the check either way.
    press(Key::enter);
    ASSERT_TRUE(waitUntil([&] { return !delegate->checkErrors.empty(); }));
    ASSERT_TRUE(delegate->checkErrors[0]);
    EXPECT_EQ(delegate->checkErrors[0]->type, CaptchaErrorTypeServer);
    ASSERT_TRUE(puzzleUp());
    const auto requests = server.requests();
    // One request for the first puzzle and one for its replacement; a third would mean the widget
    // keeps reloading.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const HttpRequest& r) { return r.path.starts_with("/demo/gt/get-slide"); }),
              2);
    // The delegate chose to stop on the error, so the failed check is not reported as a result.
    EXPECT_TRUE(delegate->results.empty());
}
