/*
 * Turns a simulated device and checks what follows: the device's own orientation, the
 * notification, the interface orientation, and the sizes of screen, window and views. The device
 * and the interface are separate, because the delegate's mask may refuse a turn that the device
 * has made. Tests set the mask, write an orientation through turn, and compare the results with
 * tables of cases. A second fixture sends the data directory to a temporary place and checks how
 * the vendor identifier is created, kept and replaced. The shared device is put back to the
 * notched profile after each test.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/layout/ConstraintMaker.h"
#include "tests/unit/support/LogLines.h"
#include "tests/unit/support/TemporaryDirectory.h"

using namespace kit;

namespace {

// Answers the window's orientations from a mask the test sets, as the app's orientation lock does.
struct LockDelegate final : ApplicationDelegate {
    // Portrait only to begin with, so a test must widen the mask before a landscape turn can move
    // the window.
    unsigned long mask = UIInterfaceOrientationMaskPortrait;
    unsigned long supportedInterfaceOrientationsForWindow(Application&, const std::shared_ptr<Window>&) override
    {
        return mask;
    }
};

class DeviceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop = kit::testing::ManualMainLoop::install();
        // The profile decides the screen's size, so it is chosen before the window takes its
        // bounds from the screen.
        Device::useProfile("notched");
        Application::shared().setDelegate(lock);
        window = Window::create(Screen::mainScreen().bounds());
        root = ViewController::create();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        bar = View::create();
        root->view()->addSubview(bar);
        // Tied to the left and right edges with a fixed height, the bar shows by its width whether
        // layout ran again after a turn.
        bar->makeConstraints([](ConstraintMaker& make) {
            make.top().left().right().equalToSuperview();
            make.height().equalTo(44);
        });
        window->layoutIfNeeded();
        // Added last, so that posts holds only what the test itself causes. The orientation is
        // read inside the callback, which shows that the device has changed by the time the
        // notification goes out.
        observer = NotificationCenter::defaultCenter().addObserver(
            UIDeviceOrientationDidChangeNotification, nullptr, [this](const Notification& n) {
                posts.push_back(Device::currentDevice().orientation());
                EXPECT_EQ(n.object, &Device::currentDevice());
            });
    }
    void TearDown() override
    {
        // The callback captures this fixture, so it must be gone before the fixture is destroyed.
        NotificationCenter::defaultCenter().removeObserver(observer);
        Application::shared().setDelegate({});
        Device::useProfile("notched");
        kit::testing::ManualMainLoop::uninstall();
    }

    // Goes through the key-value write instead of a typed setter, so each turn also passes the
    // checks on key and value.
    void turn(long orientation) { Device::currentDevice().setValueForKey("orientation", orientation); }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    std::shared_ptr<LockDelegate> lock = std::make_shared<LockDelegate>();
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
    std::shared_ptr<View> bar;
    NotificationCenter::ObserverToken observer = 0;
    std::vector<UIDeviceOrientation> posts;
};

}  // namespace

TEST_F(DeviceFixture, TurningTheDeviceTurnsTheKeyWindowAndLaysItOutAgain)
{
    // The rows run in order, each starting from the state the row before left. Landscape left on
    // the device is landscape right on the interface, and the other way round. The unknown row
    // keeps the landscape interface it finds.
    static const struct {
        long device;
        UIInterfaceOrientation interface;
        Size size;
    } cases[] = {
        {UIDeviceOrientationLandscapeLeft, UIInterfaceOrientationLandscapeRight, {812, 375}},
        {UIDeviceOrientationPortrait, UIInterfaceOrientationPortrait, {375, 812}},
        {UIDeviceOrientationLandscapeRight, UIInterfaceOrientationLandscapeLeft, {812, 375}},
        {UIDeviceOrientationUnknown, UIInterfaceOrientationLandscapeLeft, {812, 375}},
        {UIDeviceOrientationPortrait, UIInterfaceOrientationPortrait, {375, 812}},
    };
    lock->mask = UIInterfaceOrientationMaskAllButUpsideDown;
    for (const auto& c : cases) {
        turn(c.device);
        EXPECT_EQ(Application::shared().statusBarOrientation(), c.interface) << c.device;
        EXPECT_EQ(Screen::mainScreen().bounds(), Rect({0, 0}, c.size)) << c.device;
        EXPECT_EQ(window->bounds(), Rect({0, 0}, c.size)) << c.device;
        EXPECT_EQ(root->view()->frame(), Rect({0, 0}, c.size)) << c.device;
        EXPECT_EQ(bar->frame(), Rect(0, 0, c.size.width, 44)) << c.device;
    }
    // Each row differs from the one before, and the first from the starting portrait, so there is
    // one notification per row, five in all, with the unknown orientation included.
    EXPECT_EQ(posts.size(), std::size(cases));
}

TEST_F(DeviceFixture, TheLandscapeLockTakesTheZeroThenLandscapeLeftWriteAndThePortraitLockTurnsBack)
{
    lock->mask = UIInterfaceOrientationMaskLandscapeRight;
    // Writing an orientation the device already has does nothing. Going through unknown first
    // makes the next write a real change whatever the device held before.
    turn(UIDeviceOrientationUnknown);
    turn(UIDeviceOrientationLandscapeLeft);
    EXPECT_EQ(window->bounds(), Rect(0, 0, 812, 375));
    // In landscape the 44 at the top moves to both the left and right sides, and the bottom inset
    // goes from 34 to 21.
    EXPECT_EQ(window->safeAreaInsets(), (EdgeInsets{0, 44, 21, 44}));

    lock->mask = UIInterfaceOrientationMaskPortrait;
    turn(UIDeviceOrientationUnknown);
    turn(UIDeviceOrientationPortrait);
    EXPECT_EQ(window->bounds(), Rect(0, 0, 375, 812));
    EXPECT_EQ(window->safeAreaInsets(), (EdgeInsets{44, 0, 34, 0}));
    EXPECT_EQ(posts, (std::vector<UIDeviceOrientation>{UIDeviceOrientationUnknown, UIDeviceOrientationLandscapeLeft,
                                                       UIDeviceOrientationUnknown, UIDeviceOrientationPortrait}));
}

TEST_F(DeviceFixture, ANewLockTurnsTheInterfaceToTheDeviceWhenAllowedElseToTheFirstAllowed)
{
    // Each row gives the device's orientation, the new mask and the interface expected once the
    // mask is applied. The device's orientation is tried first, then whether the present interface
    // is still allowed, and then the first allowed one. With a portrait device and a landscape
    // mask the first two fail, so landscape right is taken.
    static const struct {
        long device;
        unsigned long mask;
        UIInterfaceOrientation interface;
    } cases[] = {
        // The device lies landscape while only portrait is allowed: the lock opening turns to it.
        {UIDeviceOrientationLandscapeLeft, UIInterfaceOrientationMaskLandscapeRight, UIInterfaceOrientationLandscapeRight},
        {UIDeviceOrientationLandscapeLeft, UIInterfaceOrientationMaskPortrait, UIInterfaceOrientationPortrait},
        // The device's own orientation is not allowed: the first allowed one.
        {UIDeviceOrientationPortrait, UIInterfaceOrientationMaskLandscape, UIInterfaceOrientationLandscapeRight},
        {UIDeviceOrientationPortraitUpsideDown, UIInterfaceOrientationMaskPortrait, UIInterfaceOrientationPortrait},
        // Still allowed: it stays.
        {UIDeviceOrientationPortraitUpsideDown, UIInterfaceOrientationMaskAllButUpsideDown, UIInterfaceOrientationPortrait},
        // Nothing allowed: it stays, with a log line.
        {UIDeviceOrientationLandscapeLeft, 0, UIInterfaceOrientationPortrait},
    };
    for (const auto& c : cases) {
        // Each case starts from a portrait interface. The portrait mask then refuses the turn to
        // c.device, so the interface can move only after the mask is replaced.
        lock->mask = UIInterfaceOrientationMaskPortrait;
        turn(UIDeviceOrientationPortrait);
        turn(c.device);
        lock->mask = c.mask;
        // The mask is a plain field, so changing it tells the application nothing; this call makes
        // it ask the delegate again.
        Application::shared().setNeedsUpdateOfSupportedInterfaceOrientations();
        EXPECT_EQ(Application::shared().statusBarOrientation(), c.interface) << c.device << " " << c.mask;
        // Compares the window's shape with the interface, to catch an orientation that changed
        // without a resize.
        EXPECT_EQ(window->bounds().width() > window->bounds().height(), isLandscape(c.interface)) << c.device;
    }
}

TEST_F(DeviceFixture, ATurnTheLockRefusesLeavesTheWindowButIsStillAnnounced)
{
    lock->mask = UIInterfaceOrientationMaskPortrait;
    turn(UIDeviceOrientationLandscapeLeft);
    // The device keeps the orientation that was written; only the interface is held back by the
    // mask.
    EXPECT_EQ(Device::currentDevice().orientation(), UIDeviceOrientationLandscapeLeft);
    EXPECT_EQ(posts, std::vector<UIDeviceOrientation>{UIDeviceOrientationLandscapeLeft});
    EXPECT_EQ(Application::shared().statusBarOrientation(), UIInterfaceOrientationPortrait);
    EXPECT_EQ(window->bounds(), Rect(0, 0, 375, 812));
    EXPECT_EQ(root->view()->frame(), Rect(0, 0, 375, 812));

    // Writing the same orientation again changes nothing, so nothing is announced.
    turn(UIDeviceOrientationLandscapeLeft);
    EXPECT_EQ(posts.size(), 1u);
}

TEST_F(DeviceFixture, UnknownKeysAndValuesThatAreNoOrientationAreLoggedAndIgnored)
{
    // Values are not converted: the string "3" and true are refused although each could be read as
    // a number. 7 and -1 fall outside the range, 2.5 is not whole, and the last row has a good
    // value under an unknown key.
    static const struct {
        const char* key;
        Value value;
    } cases[] = {
        {"orientation", "3"}, {"orientation", true}, {"orientation", 7},      {"orientation", 2.5},
        {"orientation", -1},  {"orientation", nullptr}, {"orientation", Value::array({3})}, {"colour", 3},
    };
    // Everything is allowed, so a bad value that slipped through would turn the window instead of
    // being hidden by the lock.
    lock->mask = UIInterfaceOrientationMaskAll;
    {
        kit::testing::LogLines log;
        for (const auto& c : cases) {
            // Empties the captured lines, so that the count below belongs to this case alone.
            log.take();
            Device::currentDevice().setValueForKey(c.key, c.value);
            // One line at the warning level or above.
            EXPECT_EQ(log.count(log::Level::warn) + log.count(log::Level::error), 1u) << c.key << " " << c.value.dump();
        }
    }
    EXPECT_EQ(Device::currentDevice().orientation(), UIDeviceOrientationPortrait);
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(window->bounds(), Rect(0, 0, 375, 812));
}

TEST_F(DeviceFixture, StatusBarFrameFollowsTheProfileAndIsFlatWhenHidden)
{
    // The height is 44 on the notched profile and 20 on the classic one. Hiding sets the height to
    // 0 but keeps the width at 375.
    static const struct {
        const char* profile;
        bool hidden;
        Rect frame;
    } cases[] = {
        {"notched", false, {0, 0, 375, 44}},
        {"classic", false, {0, 0, 375, 20}},
        {"notched", true, {0, 0, 375, 0}},
        {"classic", true, {0, 0, 375, 0}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Device::useProfile(c.profile));
        Application::shared().setStatusBarHidden(c.hidden, UIStatusBarAnimationSlide);
        EXPECT_EQ(Application::shared().statusBarFrame(), c.frame) << c.profile << " hidden " << c.hidden;
        EXPECT_EQ(Application::shared().isStatusBarHidden(), c.hidden);
    }
    // A failed call changes nothing: the classic profile of the last row, with its scale of 2,
    // stays in use.
    EXPECT_FALSE(Device::useProfile("no such phone"));
    EXPECT_EQ(Device::currentDevice().profile().name, "classic");
    EXPECT_EQ(Screen::mainScreen().scale(), 2);
}

namespace {

// Points Paths::dataDirectory() into a fresh directory for one test.
class VendorIdentifierFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copied into a string because the pointer from getenv may not survive the setenv below.
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            saved = old;
        ::setenv("XDG_DATA_HOME", directory.path().c_str(), 1);
        // Choosing a profile also makes the device forget an identifier it has already read, so
        // one from an earlier test cannot be returned here.
        Device::useProfile("notched");
    }
    void TearDown() override
    {
        // A variable that was not set before is removed, since setting it to an empty string would
        // not be the same state.
        if (saved)
            ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        Device::useProfile("notched");
    }

    std::filesystem::path file() const { return directory / "talvenor" / "identifierForVendor"; }
    static bool isUUID(const std::string& text)
    {
        // regex_match needs the whole text to fit, so a trailing newline or an upper-case digit
        // fails.
        return std::regex_match(text, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
    }

    // A member, so it is made before SetUp and removed only after TearDown has stopped the
    // environment pointing at it.
    kit::testing::TemporaryDirectory directory;
    std::optional<std::string> saved;
};

}  // namespace

TEST_F(VendorIdentifierFixture, IsMadeOnceKeptOnDiskAndReadBackNextTime)
{
    const std::string first = Device::currentDevice().identifierForVendor();
    EXPECT_TRUE(isUUID(first)) << first;
    EXPECT_EQ(Device::currentDevice().identifierForVendor(), first);
    // The file ends with a newline that the returned identifier does not have.
    EXPECT_EQ(kit::testing::TemporaryDirectory::read(file()), first + "\n");

    // A new run reads the file rather than making another.
    Device::useProfile("notched");
    EXPECT_EQ(Device::currentDevice().identifierForVendor(), first);

    // An identifier in upper case and without a newline is still valid; it comes back in lower
    // case.
    kit::testing::TemporaryDirectory::write(file(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    Device::useProfile("notched");
    EXPECT_EQ(Device::currentDevice().identifierForVendor(), "6f9619ff-8b86-d011-b42d-00c04fc964ff");
}

TEST_F(VendorIdentifierFixture, ABadFileIsMovedAsideAndReplacedWithANewIdentifier)
{
    // Nothing has asked for the identifier yet, so the directory may not exist and the test has to
    // make it.
    std::filesystem::create_directories(file().parent_path());
    kit::testing::TemporaryDirectory::write(file(), "not an identifier");
    const std::string made = Device::currentDevice().identifierForVendor();
    EXPECT_TRUE(isUUID(made)) << made;
    EXPECT_EQ(kit::testing::TemporaryDirectory::read(file()), made + "\n");

    std::vector<std::string> aside;
    // The name has a varying ending, so files are matched by prefix. Collecting them all also
    // shows that exactly one copy was kept, with its old text unchanged.
    for (const auto& entry : std::filesystem::directory_iterator(file().parent_path())) {
        if (entry.path().filename().string().starts_with("identifierForVendor.corrupt-"))
            aside.push_back(kit::testing::TemporaryDirectory::read(entry.path()));
    }
    EXPECT_EQ(aside, std::vector<std::string>{"not an identifier"});
}
