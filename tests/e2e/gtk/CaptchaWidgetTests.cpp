/*
 * Runs the slide captcha from puzzle to validation in a real window. Set-up loads a page of one
 * colour and waits until a screenshot shows it before the captcha starts, so a later change of
 * colour can only come from the widget. The demo site issues the puzzle, tells the test where its
 * gap is and judges the answer. Tests turn view points into display positions, send pointer and
 * key events, then read the outcome from screenshots, the manager and its view, the log and the
 * delegate's record. Outcomes arrive through the main loop, so they are polled for.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>

#include "demo/DemoSite.h"
#include "demo/SlideCaptcha.h"
#include "platform/foundation/Unique.h"
#include "platform/gtk/GtkHostWindow.h"
#include "platform/services/captcha/CaptchaManager.h"
#include "platform/ui/ImageView.h"
#include "tests/e2e/support/DisplayEnvironment.h"
#include "tests/e2e/support/WebTest.h"
#include "tests/e2e/support/X11Input.h"
#include "tests/unit/render/SurfacePixels.h"
#include "tests/unit/support/LogLines.h"
#include "verify/DemoAyncTask.h"

// The captcha widget over a real game page, answered with the mouse and the keyboard through the
// display server, against the demo site's captcha server.
namespace kit::testing {
namespace {

using Surface = Unique<cairo_surface_t, cairo_surface_destroy>;

// The body has no margin and fills the viewport, so a bare spot of the page has this colour
// wherever it is sampled.
constexpr char greenPage[] = "<!doctype html><html><body style='margin:0;height:100vh;background:#00c000'></body></html>";
const Pixel pageGreen{0, 192, 0, 255};
// The backdrop dims what it covers to 55 %.
const Pixel dimmedGreen{0, 106, 0, 255};
const Pixel cardWhite{255, 255, 255, 255};
// Lies on the page but outside the card: dimmed green while the widget is up, full green before
// and after.
const Point uncovered{20, 120};

// Keeps the three outcomes apart, so a test can check that one happened and that another did not.
class Recorder : public CaptchaManagerDelegate {
public:
    void captchaDidReceiveResult(CaptchaManager&, const std::string& code, const Value& result, const std::string&) override
    {
        results.emplace_back(code, result);
    }
    void captchaDidFail(CaptchaManager&, const CaptchaError& error) override { failures.push_back(error.description); }
    void captchaUserDidClose(CaptchaManager&) override { ++closed; }

    std::vector<std::pair<std::string, Value>> results;
    std::vector<std::string> failures;
    int closed = 0;
};

class CaptchaWidgetTest : public WebTest {
protected:
    void SetUp() override
    {
        WebTest::SetUp();
        // A fatal assertion in the base class only leaves that function, so its failure has to be
        // checked before going on.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(site->start(0).ok());
        serve([](const HttpRequest&) { return html(greenPage); });
        page = modernView(nullptr, window->bounds());
        page->loadRequest(request(address("/")));
        ASSERT_TRUE(waitUntil([&] { return page->estimatedProgress() >= 1; })) << "the page never loaded";
        host = engine().hostWindow();
        user = X11Input::open();
        ASSERT_TRUE(user) << "no XTEST on the display";
        ASSERT_TRUE(waitUntil([&] { return host->isPresented() && user->windowOrigin("Talvenor"); }));
        // Finished loading does not mean painted; without this wait the first screenshots could
        // miss the page's green.
        ASSERT_TRUE(waitUntil([&] { return at(screenshot(), uncovered).near(pageGreen, 8); })) << "the page never appeared";

        // The app's own task validates at the demo site, as the shipped app does.
        const std::string base = site->address() + "/demo/gt/";
        task = DemoAyncTask::create(base + "validate-slide");
        task->setConfigDic(site->captcha().registerSlide());
        manager = CaptchaManager::create(base + "register-slide", base + "validate-slide", 5);
        manager->setDelegate(recorder);
        manager->registerCaptcha(nullptr);
        manager->configureCustomTask(task, nullptr);
        manager->startCaptcha(true);
        // The challenge and its gap exist only once a puzzle is there, and the tests ask for both
        // straight away.
        ASSERT_TRUE(waitUntil([&] { return manager->awaitsAnswer(); })) << "no puzzle came";
    }

    void TearDown() override
    {
        // Null when set-up stopped before creating it.
        if (manager)
            manager->stopCaptcha();
        WebTest::TearDown();
    }

    // Written at scale 1, so one point of the window is one pixel of the picture and points need
    // no conversion in at().
    Surface screenshot()
    {
        const auto file = DisplayEnvironment::root() / "captcha.png";
        // A fatal assertion cannot be used in a function that returns a value; a failed write is
        // recorded here and the caller still gets a surface, whose status at() checks.
        EXPECT_TRUE(host->writePNG(file, 1));
        return Surface(cairo_image_surface_create_from_png(file.c_str()));
    }
    static Pixel at(const Surface& picture, const Point& point)
    {
        if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS)
            return {};
        return pixelAt(picture.get(), static_cast<int>(point.x), static_cast<int>(point.y));
    }

    void moveTo(const Point& point)
    {
        const auto origin = user->windowOrigin("Talvenor");
        ASSERT_TRUE(origin);
        // View points are scaled to the window as shown, then offset by its place on the display:
        // at a fit of 0.5, the point (20, 120) lies 10 right of and 60 below the window's origin.
        const double fit = host->fitScale();
        user->moveTo(origin->x + static_cast<int>(std::lround(point.x * fit)), origin->y + static_cast<int>(std::lround(point.y * fit)));
        runFor(0.02);
    }

    // Drags the slider's thumb `distance` points to the right, as a member does with the mouse.
    void dragThumb(double distance)
    {
        const auto thumb = manager->view()->thumb();
        // Converted to the window's coordinates, which moveTo() expects.
        const Rect frame = thumb->convertRectTo(thumb->bounds(), nullptr);
        const Point from{frame.midX(), frame.midY()};
        moveTo(from);
        user->press();
        runFor(0.05);
        // Ten even moves measured from the starting point, so rounding does not add up: a distance
        // of 220 goes in steps of 22 and ends exactly 220 to the right.
        for (int step = 1; step <= 10; ++step)
            moveTo({from.x + distance * step / 10, from.y});
        user->release();
    }

    // Asks the server side for the answer to the current challenge, and so needs a puzzle to be
    // waiting. The value serves directly as the thumb's drag distance.
    double gap() { return site->captcha().gapX(manager->challenge()).value(); }
    bool widgetGone()
    {
        const auto& views = window->subviews();
        return std::none_of(views.begin(), views.end(), [](const auto& view) { return std::dynamic_pointer_cast<CaptchaView>(view) != nullptr; });
    }

    std::shared_ptr<DemoSite> site = DemoSite::create();
    std::shared_ptr<ModernWebView> page;
    std::shared_ptr<gtk::GtkHostWindow> host;
    std::unique_ptr<X11Input> user;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<DemoAyncTask> task;
    std::shared_ptr<CaptchaManager> manager;
    LogLines log;
};

}  // namespace

TEST_F(CaptchaWidgetTest, ThePuzzleIsDrawnOverTheGamePageAndADragToTheGapPassesAndIsValidated)
{
    // Over the page: the dimmed page around the card, the card's white above it.
    const auto card = manager->view()->card();
    const Rect cardFrame = card->convertRectTo(card->bounds(), nullptr);
    ASSERT_TRUE(waitUntil([&] {
        const auto picture = screenshot();
        return at(picture, uncovered).near(dimmedGreen, 10) && at(picture, {cardFrame.minX() + 6, cardFrame.minY() + 14}).near(cardWhite, 8);
    })) << "page " << at(screenshot(), uncovered) << ", card " << at(screenshot(), {cardFrame.minX() + 6, cardFrame.minY() + 14});

    // Taken before the drag, to compare the result with the puzzle that was actually answered.
    const std::string challenge = manager->challenge();
    dragThumb(gap());
    ASSERT_TRUE(waitUntil([&] { return !recorder->results.empty(); })) << "no result";
    ASSERT_EQ(recorder->results[0].first, "1");
    EXPECT_EQ(recorder->results[0].second["challenge"], challenge);
    // The delegate's result does not show what the server made of it; the task's acceptance is
    // looked for in the log.
    EXPECT_TRUE(waitUntil([&] { return log.any("通过业务流程"); })) << "the server did not accept the validation";
    EXPECT_TRUE(waitUntil([&] { return widgetGone(); }));
    EXPECT_TRUE(waitUntil([&] { return at(screenshot(), uncovered).near(pageGreen, 8); })) << "the page is not uncovered again";
    // Counts closings by the user only, so the widget going away after a pass must leave it at 0.
    EXPECT_EQ(recorder->closed, 0);
}

TEST_F(CaptchaWidgetTest, AWrongDropBringsANewPuzzleAndEscapeClosesTheWidget)
{
    const auto piece = manager->view()->pieceView()->image();
    // Misses the gap by at least 100 points either way: a gap at 150 gets a drop at 20, a gap at
    // 100 gets one at 220.
    dragThumb(gap() > 120 ? 20 : 220);
    // Awaiting an answer was already true of the first puzzle, so a changed piece image is what
    // proves that a new one came.
    ASSERT_TRUE(waitUntil([&] { return manager->awaitsAnswer() && manager->view()->pieceView()->image() != piece; }))
        << "no new puzzle after a wrong answer";
    EXPECT_EQ(manager->view()->message(), CaptchaTexts::forLanguage(0).wrong);
    EXPECT_TRUE(recorder->results.empty());

    // Keys reach the widget even though the page had the focus: Right moves the piece, Escape closes.
    moveTo(uncovered);
    user->key("Right", true);
    ASSERT_TRUE(waitUntil([&] { return manager->view()->pieceOffset() == 10; }));
    user->key("Escape");
    ASSERT_TRUE(waitUntil([&] { return recorder->closed == 1; }));
    EXPECT_TRUE(waitUntil([&] { return widgetGone(); }));
    // Closing by Escape reaches the delegate as the user's closing, not as a result.
    EXPECT_TRUE(recorder->results.empty());
}

}  // namespace kit::testing
