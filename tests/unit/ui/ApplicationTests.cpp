/*
 * Exercises the shared Application from outside: opening addresses, launching and ending through
 * ApplicationMain, and working out the status bar. The helper types record what the application
 * calls on them, and the tests compare those records with the expected order. Work put on the main
 * queue runs when the manual loop is driven or when ApplicationMain runs it, so a test must do one
 * or the other before it looks at completions. The application outlives each test, which is why
 * the fixture clears what was installed on it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/URL.h"
#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/URLOpener.h"
#include "platform/ui/Window.h"
#include "tests/unit/support/LogLines.h"

using namespace kit;

namespace {

class ApplicationFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loop comes first because the tests queue work on the main queue and run it through
        // this loop.
        loop = kit::testing::ManualMainLoop::install();
        Device::useProfile("notched");
    }
    void TearDown() override
    {
        // The next test gets the same application object, so an opener or delegate left here would
        // answer its calls.
        Application::shared().setURLOpener(nullptr);
        Application::shared().setDelegate({});
        Device::useProfile("notched");
        kit::testing::ManualMainLoop::uninstall();
    }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
};

// Opens the schemes it is told about, answering on the main queue as a real opener does.
struct RecordingOpener final : URLOpener {
    std::set<std::string> schemes;
    std::vector<std::string> opened;
    bool canOpenURL(const URL& url) override { return schemes.count(url.scheme()) > 0; }
    void openURL(const URL& url, std::function<void(bool)> completion) override
    {
        // Recorded before the scheme is checked, so refused addresses appear in the list as well.
        opened.push_back(url.absoluteString());
        const bool ok = canOpenURL(url);
        // The answer is worked out now and carried into the queued block; the caller hears it only
        // after openURL has returned.
        MainQueue::async([completion = std::move(completion), ok] { completion(ok); });
    }
};

// Stands in for a page controller with a status-bar preference of its own.
class StatusBarPage : public ViewController {
public:
    // The constructor is private, which std::make_shared cannot reach, so the page is built with
    // new inside the class.
    static std::shared_ptr<StatusBarPage> create(bool hidden, UIStatusBarStyle style)
    {
        std::shared_ptr<StatusBarPage> page(new StatusBarPage);
        page->hidden = hidden;
        page->style = style;
        return page;
    }
    bool prefersStatusBarHidden() const override { return hidden; }
    UIStatusBarStyle preferredStatusBarStyle() const override { return style; }

    bool hidden = false;
    UIStatusBarStyle style = UIStatusBarStyleDefault;

private:
    StatusBarPage() = default;
};

struct LifecycleDelegate final : ApplicationDelegate {
    std::vector<std::string> events;
    // Stays empty until launch, so a delegate that was never launched differs from one launched
    // with an empty object.
    std::optional<Value> launchOptions;
    bool didFinishLaunching(Application& app, const Value& options) override
    {
        events.push_back("launch");
        launchOptions = options;
        // The application must already hold the delegate when it calls launch, since launch code
        // may ask for it.
        EXPECT_EQ(app.delegate().get(), this);
        // Queued rather than called directly: the block runs once the loop does, after launch has
        // returned and the application has become active. That is why "active" comes before
        // "terminate" in the expected events.
        MainQueue::async([] { Application::shared().terminate(); });
        return true;
    }
    void applicationWillResignActive(Application&) override { events.push_back("resign"); }
    void applicationDidEnterBackground(Application&) override { events.push_back("background"); }
    void applicationWillEnterForeground(Application&) override { events.push_back("foreground"); }
    void applicationDidBecomeActive(Application&) override { events.push_back("active"); }
    void applicationWillTerminate(Application&) override { events.push_back("terminate"); }
};

}  // namespace

TEST_F(ApplicationFixture, OpeningAddressesGoesThroughTheInstalledOpener)
{
    auto opener = std::make_shared<RecordingOpener>();
    opener->schemes = {"weixin"};
    Application::shared().setURLOpener(opener);
    const auto app = *URL::parse("weixin://dl/business");
    const auto other = *URL::parse("alipays://platformapi");
    EXPECT_TRUE(Application::shared().canOpenURL(app));
    EXPECT_FALSE(Application::shared().canOpenURL(other));

    std::vector<bool> results;
    Application::shared().openURL(app, [&](bool opened) { results.push_back(opened); });
    // The refused address is still handed to the opener, which reports false itself; the
    // application does not filter by canOpenURL first.
    Application::shared().openURL(other, [&](bool opened) { results.push_back(opened); });
    loop->runUntilIdle();
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"weixin://dl/business", "alipays://platformapi"}));
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
}

TEST_F(ApplicationFixture, WithoutAnOpenerNothingOpensAndEachAttemptIsLogged)
{
    kit::testing::LogLines log;
    const auto address = *URL::parse("weixin://dl/business");
    EXPECT_FALSE(Application::shared().canOpenURL(address));
    std::vector<bool> results;
    Application::shared().openURL(address, [&](bool opened) { results.push_back(opened); });
    EXPECT_TRUE(results.empty());  // never inside the call
    loop->runUntilIdle();
    EXPECT_EQ(results, std::vector<bool>{false});
    // One warning comes from canOpenURL and one from openURL.
    EXPECT_EQ(log.count(log::Level::warn), 2u);
}

TEST_F(ApplicationFixture, ApplicationMainLaunchesTheNamedDelegateAndRunsUntilTerminated)
{
    // Weak, so that the test does not keep the delegate alive; if lock succeeds after
    // ApplicationMain, the application is holding it.
    std::weak_ptr<LifecycleDelegate> made;
    Application::registerDelegateClass("AppDelegate", [&made] {
        auto delegate = std::make_shared<LifecycleDelegate>();
        made = delegate;
        return delegate;
    });
    EXPECT_EQ(ApplicationMain(0, nullptr, "AppDelegate"), 0);
    auto delegate = made.lock();
    ASSERT_TRUE(delegate) << "the application owns the delegate it made";
    EXPECT_EQ(Application::shared().delegate(), delegate);
    // No command-line arguments were passed, so the options are an empty object rather than null.
    EXPECT_EQ(delegate->launchOptions, Value::object());

    Application::shared().enterBackground();
    // The second call finds the application already in the background and must not add another
    // "resign" and "background".
    Application::shared().enterBackground();
    EXPECT_EQ(Application::shared().applicationState(), UIApplicationStateBackground);
    Application::shared().enterForeground();
    // The first three events come from ApplicationMain, and the last four from the calls above.
    // Leaving runs resign then background; returning runs foreground then active.
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"launch", "active", "terminate", "resign", "background", "foreground", "active"}));
    EXPECT_EQ(Application::shared().applicationState(), UIApplicationStateActive);

    // A name that was not registered makes ApplicationMain return 1 instead of entering the loop.
    EXPECT_EQ(ApplicationMain(0, nullptr, "NoSuchDelegate"), 1);
}

TEST_F(ApplicationFixture, ATerminateBeforeApplicationMainEndsItsLoopOnceLaunchingIsOver)
{
    // A signal can arrive while the app is still getting ready to launch.
    struct Delegate final : ApplicationDelegate {
        std::vector<std::string> events;
        bool didFinishLaunching(Application&, const Value&) override
        {
            events.push_back("launch");
            return true;
        }
        void applicationWillTerminate(Application&) override { events.push_back("terminate"); }
    };
    std::weak_ptr<Delegate> made;
    Application::registerDelegateClass("EarlyStop", [&made] {
        auto delegate = std::make_shared<Delegate>();
        made = delegate;
        return delegate;
    });
    // The request is made before there is a delegate or a running loop, so it has to be
    // remembered. Launching still runs in full, and then the loop ends, giving "launch" followed
    // by "terminate"; if the request were lost, ApplicationMain would not return here.
    Application::shared().terminate();
    EXPECT_EQ(ApplicationMain(0, nullptr, "EarlyStop"), 0);
    ASSERT_TRUE(made.lock());
    EXPECT_EQ(made.lock()->events, (std::vector<std::string>{"launch", "terminate"}));
}

TEST_F(ApplicationFixture, TheLatestStatusBarRequestWinsAndControllersAreReadThroughTheStackAndFullScreenPresentations)
{
    auto page = StatusBarPage::create(true, UIStatusBarStyleLightContent);
    auto navigation = NavigationController::create(page);
    auto window = Window::create(Screen::mainScreen().bounds());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    auto& app = Application::shared();

    // The page is not the window's root: the application gets to it through the navigation
    // controller. It prefers a hidden bar, so the height becomes 0.
    page->setNeedsStatusBarAppearanceUpdate();
    EXPECT_TRUE(app.isStatusBarHidden());
    EXPECT_EQ(app.statusBarStyle(), UIStatusBarStyleLightContent);
    EXPECT_EQ(app.statusBarFrame().height(), 0);

    // This direct request is later than the page's, so the bar shows again although the page still
    // prefers it hidden. The height returns to the notched profile's 44.
    app.setStatusBarHidden(false, UIStatusBarAnimationSlide);
    EXPECT_FALSE(app.isStatusBarHidden());
    EXPECT_EQ(app.statusBarFrame().height(), 44);

    // An alert leaves the bar to the page beneath it; a full-screen controller takes it over.
    auto alert = AlertController::create("title", {}, UIAlertControllerStyleAlert);
    page->presentViewController(alert, false);
    // Asking again makes the page's wish the latest request, replacing the direct one above; the
    // bar hides even with the alert showing.
    page->setNeedsStatusBarAppearanceUpdate();
    EXPECT_EQ(app.statusBarAppearanceController(), page);
    EXPECT_TRUE(app.isStatusBarHidden());
    alert->dismissViewController(false);

    // The cover differs from the page in both visibility and style, so the checks below show which
    // of the two was read.
    auto cover = StatusBarPage::create(false, UIStatusBarStyleDarkContent);
    page->presentViewController(cover, false);
    cover->setNeedsStatusBarAppearanceUpdate();
    EXPECT_EQ(app.statusBarAppearanceController(), cover);
    EXPECT_FALSE(app.isStatusBarHidden());
    EXPECT_EQ(app.statusBarStyle(), UIStatusBarStyleDarkContent);
}
