/*
 * Checks how a web page, Kit's own views and the desktop window fit together. Set-up loads a page
 * that records its clicks, puts the floating button above it and waits until the page's colour
 * appears in a screenshot. Tests then send pointer and key events at positions converted from view
 * points to the display, and compare what the page heard, asked through script, with what the Kit
 * views did. The app delegate, the application and the device are shared by the whole run, so
 * tests hand the window back and restore the state they changed.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>

#include "app/AppDelegate.h"
#include "pages/LKGameGlobalButton.h"
#include "platform/foundation/Unique.h"
#include "platform/gtk/GtkHostWindow.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "tests/e2e/support/DisplayEnvironment.h"
#include "tests/e2e/support/WebTest.h"
#include "tests/e2e/support/X11Input.h"
#include "tests/unit/render/SurfacePixels.h"

// The presenter with a real page in it and the app's floating button above the page, driven by real
// pointer and key events through the display server.
namespace kit::testing {
namespace {

using Surface = Unique<cairo_surface_t, cairo_surface_destroy>;

// A page of one colour with a text box, that records every click it gets.
constexpr char recordingPage[] = R"(<!doctype html><html><head><style>
html, body { margin: 0; height: 100%; background: #00c000; }
#box { position: absolute; left: 20px; top: 150px; width: 200px; height: 30px; }
</style></head><body><input id="box"><script>
window.taps = [];
document.addEventListener('click', (event) => taps.push([event.clientX, event.clientY]));
</script></body></html>)";

const Pixel pageGreen{0, 192, 0, 255};
// Screenshots have two pixels to the point: the point (100, 300) is read at pixel (200, 600).
constexpr double pictureScale = 2;

class PresenterTest : public WebTest {
protected:
    void SetUp() override
    {
        WebTest::SetUp();
        if (HasFatalFailure())
            return;
        serve([](const HttpRequest&) { return html(recordingPage); });
        page = modernView(nullptr, window->bounds());
        page->loadRequest(request(address("/")));
        ASSERT_TRUE(waitUntil([&] { return page->estimatedProgress() >= 1; })) << "the page never loaded";

        // The floating button finds the application's window through the app delegate, which the
        // app takes once for the whole run.
        static const auto shared = AppDelegate::create();
        delegate = shared;
        // Each test has its own window while the delegate stays the same. The window must be set
        // before the button is created, because the button puts itself into it, as the assertion
        // on its superview shows.
        delegate->setWindow(window);
        Application::shared().setDelegate(delegate);
        button = LKGameGlobalButton::create({300, 400, 50, 50}, window->bounds());
        ASSERT_EQ(button->superview(), window);

        host = engine().hostWindow();
        user = X11Input::open();
        ASSERT_TRUE(user) << "no XTEST on the display";
        ASSERT_TRUE(waitUntil([&] { return host->isPresented() && user->windowOrigin("Talvenor"); }));
        // The page paints a moment after it has loaded, sooner or later depending on the machine's load.
        ASSERT_TRUE(waitUntilPageDrawn()) << "the page never appeared in the window";
    }

    // Taking a picture takes its own turns of the main loop: one look every quarter of a second, for
    // up to 20 seconds.
    bool waitUntilPageDrawn()
    {
        for (int look = 0; look < 80; ++look) {
            if (pageDrawn())
                return true;
            runFor(0.25);
        }
        return false;
    }

    // Whether the window's picture shows the page where nothing covers it.
    bool pageDrawn()
    {
        // Kept in the fixture, so that a test can go on to sample the very picture that was judged
        // here.
        picture = screenshot();
        return cairo_surface_status(picture.get()) == CAIRO_STATUS_SUCCESS && at(picture.get(), uncovered).near(pageGreen, 8);
    }

    void TearDown() override
    {
        // Either pointer is null when set-up ended early.
        if (button)
            button->removeFromSuperview();
        // The delegate outlives the test and must not keep pointing at its window.
        if (delegate)
            delegate->setWindow(nullptr);
        WebTest::TearDown();
    }

    // Computed from the frame on every call, since the button moves while it is dragged.
    Point buttonCentre() const { return {button->frame().midX(), button->frame().midY()}; }

    void moveTo(const Point& point)
    {
        const auto origin = user->windowOrigin("Talvenor");
        ASSERT_TRUE(origin);
        // The window may be shown smaller than the device's points. At a fit of 0.5, the point
        // (100, 300) lies 50 right of and 150 below the window's origin.
        const double fit = host->fitScale();
        user->moveTo(origin->x + static_cast<int>(std::lround(point.x * fit)),
                        origin->y + static_cast<int>(std::lround(point.y * fit)));
        runFor(0.03);
    }

    // The pauses let the main loop take the press before the release, and the release before the
    // caller looks.
    void click(const Point& point)
    {
        moveTo(point);
        user->press();
        runFor(0.05);
        user->release();
        runFor(0.1);
    }

    // Reads the count from the page itself, where the click listener fills the list.
    int pageTaps() { return valueOf(*page, "taps.length").get<int>(); }

    Surface screenshot()
    {
        const auto file = DisplayEnvironment::root() / "presenter.png";
        const auto written = host->writePNG(file, pictureScale);
        EXPECT_TRUE(written) << (written ? "" : written.error());
        return Surface(cairo_image_surface_create_from_png(file.c_str()));
    }

    static Pixel at(cairo_surface_t* surface, const Point& point)
    {
        return pixelAt(surface, static_cast<int>(point.x * pictureScale), static_cast<int>(point.y * pictureScale));
    }

    // Clear of the text box, which ends near y 180, and of the button, which starts at (300, 400).
    const Point uncovered{100, 300};
    Surface picture;  // the last screenshot
    std::shared_ptr<ModernWebView> page;
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<LKGameGlobalButton> button;
    std::shared_ptr<gtk::GtkHostWindow> host;
    std::unique_ptr<X11Input> user;
};

TEST_F(PresenterTest, AScreenshotShowsThePageWithTheFloatingButtonDrawnAboveIt)
{
    // Takes a fresh picture, which the checks below sample.
    ASSERT_TRUE(pageDrawn()) << "the page is not in the picture: " << at(picture.get(), uncovered);
    EXPECT_EQ(cairo_image_surface_get_width(picture.get()), static_cast<int>(window->width() * pictureScale));

    // Kit's own drawing of the same window: the button, and nothing where the page is.
    const auto kitOnly = Renderer::render(*window, pictureScale);
    EXPECT_FALSE(at(kitOnly.get(), uncovered).near(pageGreen, 30));
    const Point centre = buttonCentre();
    EXPECT_TRUE(at(picture.get(), centre).near(at(kitOnly.get(), centre), 8))
        << at(picture.get(), centre) << " where the button is drawn " << at(kitOnly.get(), centre);
    // Rules out that the two pictures agree at the button's centre merely because both are green
    // there.
    EXPECT_FALSE(at(picture.get(), centre).near(pageGreen, 30));
}

TEST_F(PresenterTest, ATapOnThePageReachesItAndATapOnTheButtonOpensItsPanelInstead)
{
    click({100, 300});
    ASSERT_TRUE(waitUntil([&] { return pageTaps() == 1; })) << "the page never heard the tap";
    // The web view fills the window from its origin, so the page's client coordinates equal the
    // window's points.
    EXPECT_EQ(valueOf(*page, "taps[0]"), (Value{100, 300}));
    EXPECT_FALSE(button->hasSelected());

    click(buttonCentre());
    EXPECT_TRUE(waitUntil([&] { return button->hasSelected(); })) << "the panel did not open";
    // Gives a click that wrongly went through to the page time to arrive before the count is
    // checked; otherwise the check could pass too early.
    runFor(0.3);
    EXPECT_EQ(pageTaps(), 1) << "the tap on the button reached the page below it";
}

TEST_F(PresenterTest, ALongPressOnThePageReachesThePageAndTheRecogniserOnItsWebView)
{
    auto longPress = LongPressGestureRecognizer::create();
    std::vector<GestureState> heard;
    longPress->addAction([&](GestureRecognizer& recognizer) { heard.push_back(recognizer.state()); });
    page->addGestureRecognizer(longPress);
    // The trailing 0 gives the script a plain number as its result.
    ASSERT_TRUE(evaluate(*page, "window.downs = 0; document.addEventListener('mousedown', () => ++downs); 0"));

    moveTo({100, 300});
    user->press();
    // The button stays down until the recogniser reports, since releasing earlier would end the
    // press before it counts as long.
    EXPECT_TRUE(waitUntil([&] { return !heard.empty(); })) << "the recogniser never began";
    user->release();
    // The expectation above does not stop the test, and front() on an empty list is undefined.
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), GestureState::began);
    EXPECT_TRUE(waitUntil([&] { return valueOf(*page, "downs") == 1; })) << "the page never heard the press";
}

TEST_F(PresenterTest, ADragOfTheButtonSnapsItToTheNearerEdge)
{
    moveTo(buttonCentre());
    user->press();
    runFor(0.05);
    // Ten steps of 20 to the left take the button from x 300 to about 100 if it follows each one.
    // The check below asks only for less than 200, which leaves room for lost movement.
    for (int step = 1; step <= 10; ++step)
        moveTo({buttonCentre().x - 20, buttonCentre().y + 10});  // each step from where the button is now
    const double draggedTo = button->frame().minX();
    user->release();
    EXPECT_LT(draggedTo, 300 - 100) << "the button did not follow the user";
    EXPECT_TRUE(waitUntil([&] { return button->frame().minX() == button->spacing(); }))
        << "the button stayed at x " << button->frame().minX();
    // A drag must count neither as a tap on the page nor as one on the button, so late events get
    // time to show up first.
    runFor(0.3);
    EXPECT_EQ(pageTaps(), 0);
    EXPECT_FALSE(button->hasSelected());
}

TEST_F(PresenterTest, TurningTheInterfaceToLandscapeTurnsTheWindowAndBack)
{
    const Size portrait = host->presentedSize();
    // With equal sides, the swapped size expected below would match without any turn.
    ASSERT_LT(portrait.width, portrait.height);
    delegate->setBlockRotation(1);  // the app allows landscape only
    Device::currentDevice().setValueForKey("orientation", UIDeviceOrientationLandscapeLeft);
    // Checked at once, without polling: the interface's orientation changes within the call, while
    // the window's size may follow later.
    ASSERT_TRUE(isLandscape(Application::shared().statusBarOrientation()));
    EXPECT_TRUE(waitUntil([&] { return host->presentedSize() == Size{portrait.height, portrait.width}; }))
        << "the window is " << host->presentedSize().width << " × " << host->presentedSize().height;

    // The allowed orientation is changed first and the device turned after it, in the same order
    // as for landscape.
    delegate->setBlockRotation(2);
    Device::currentDevice().setValueForKey("orientation", UIDeviceOrientationPortrait);
    EXPECT_TRUE(waitUntil([&] { return host->presentedSize() == portrait; }));
}

TEST_F(PresenterTest, KeysGoToThePageOrTheKitTextFieldLastTouched)
{
    auto field = TextField::create({20, 500, 200, 30});
    window->addSubview(field);

    // Inside the page's box, which spans y 150 to 180; the click at (60, 515) further down falls
    // in the Kit field, which spans y 500 to 530.
    click({60, 165});
    ASSERT_TRUE(waitUntil([&] { return valueOf(*page, "document.activeElement.id") == "box"; })) << "the box never took focus";
    user->type("ab");
    EXPECT_TRUE(waitUntil([&] { return valueOf(*page, "document.getElementById('box').value") == "ab"; }))
        << valueOf(*page, "document.getElementById('box').value");
    EXPECT_EQ(field->text(), "");

    click({60, 515});
    user->type("cd");
    EXPECT_TRUE(waitUntil([&] { return field->text() == "cd"; })) << field->text();
    // Leaves time for keys that wrongly went to the page as well, so that the unchanged "ab" means
    // something.
    runFor(0.2);
    EXPECT_EQ(valueOf(*page, "document.getElementById('box').value"), "ab");
    field->removeFromSuperview();
}

TEST_F(PresenterTest, APhoneTallerThanTheDesktopIsScaledToFitAndTouchesLandWhereTheyAreDrawn)
{
    ASSERT_TRUE(Device::useProfile("tablet"));  // 768 × 1024 points on a 1280 × 1024 display
    // The test itself gives the window and the page the new profile's size.
    window->setFrame(Screen::mainScreen().bounds());
    page->setFrame(window->bounds());
    auto scaledToFit = [&] {
        const double fit = host->fitScale();
        // The window has whole pixels, so the scaled sides are rounded: a fit of 0.9 would give
        // 691 × 922.
        return fit < 1 && host->presentedSize() == Size{std::round(768 * fit), std::round(1024 * fit)};
    };
    EXPECT_TRUE(waitUntil(scaledToFit)) << "the window is " << host->presentedSize().width << " × "
                                            << host->presentedSize().height << " at " << host->fitScale();

    click({600, 900});
    EXPECT_TRUE(waitUntil([&] { return pageTaps() == 1; }));
    const Value tap = valueOf(*page, "taps[0]");
    // The click is rounded to a display pixel, and below a fit of 1 a pixel covers more than one
    // point, hence the tolerance of 2.
    EXPECT_NEAR(tap[0].get<double>(), 600, 2);
    EXPECT_NEAR(tap[1].get<double>(), 900, 2);
    // The profile is shared by the whole process, so the tests that follow would otherwise run on
    // the tablet.
    Device::useProfile("notched");
}

TEST_F(PresenterTest, IconifyingTheWindowSendsTheAppToTheBackgroundAndRestoringItBringsItBack)
{
    // The starting state has to be active, or the return to it at the end would prove nothing.
    ASSERT_EQ(Application::shared().applicationState(), UIApplicationStateActive);
    // Unmapping the window on the display server stands in for iconifying it, and mapping it for
    // restoring it.
    ASSERT_TRUE(user->unmap("Talvenor"));
    EXPECT_TRUE(waitUntil([] { return Application::shared().applicationState() == UIApplicationStateBackground; }));
    ASSERT_TRUE(user->map("Talvenor"));
    EXPECT_TRUE(waitUntil([] { return Application::shared().applicationState() == UIApplicationStateActive; }));
}

}  // namespace
}  // namespace kit::testing
