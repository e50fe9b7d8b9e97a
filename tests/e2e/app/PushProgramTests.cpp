#include <gtest/gtest.h>

#include <gio/gio.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demo/PushDistributor.h"
#include "platform/foundation/GRef.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/Unique.h"
#include "tests/e2e/support/ProgramTest.h"
#include "tests/e2e/support/SessionBus.h"
#include "tests/unit/support/PrivateBus.h"
#include "tests/unit/support/TemporaryDirectory.h"

// Pushes in the real program on a session bus of the test's own: the development distributor and a
// notification service written here (which records what it is asked to show and can be clicked).
namespace {

using kit::GRef;
using kit::Unique;

// The app's name on the bus. The object path in openNotification is the same id with slashes for
// dots, /org/talvenor/PushTest, so the two must change together.
constexpr const char* appId = "org.talvenor.PushTest";

// org.freedesktop.Notifications as a desktop offers it, recording each Notify.
class NotificationServer {
public:
    struct Shown {
        std::string summary;
        std::string body;
        std::vector<std::string> actions;
        // The number Notify returned to the app. click() sends it back in ActionInvoked, which is
        // how the app can tell which notification was meant.
        guint32 id = 0;
    };

    // Registers the object before asking for the name, so that a client that sees the name owned
    // also finds the object behind it. It keeps its own reference to the connection because the
    // destructor still needs it.
    explicit NotificationServer(GDBusConnection* bus)
        : bus_(GRef<GDBusConnection>::retain(bus))
    {
        // Static, so the XML is parsed once for all tests and the node is never freed. It declares
        // no properties, which is why the vtable below has only a method handler.
        static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>)", nullptr);
        static const GDBusInterfaceVTable vtable = {
            +[](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
                GDBusMethodInvocation* invocation, gpointer data) {
                static_cast<NotificationServer*>(data)->called(method, parameters, invocation);
            },
            nullptr, nullptr, {}};
        // The registration holds a bare `this` with no free function, so the server must stay at
        // one address until the destructor unregisters it.
        object_ = g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable,
                                                    this, nullptr, nullptr);
        name_ = g_bus_own_name_on_connection(bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                             nullptr, nullptr, nullptr);
    }
    // Gives up the name before the object, the reverse of the constructor, so the name is not left
    // pointing at a path without an object.
    ~NotificationServer()
    {
        g_bus_unown_name(name_);
        g_dbus_connection_unregister_object(bus_.get(), object_);
    }
    // A copy would unregister the same ids a second time, and the registered handler would still
    // point at the first instance.
    NotificationServer(const NotificationServer&) = delete;
    NotificationServer& operator=(const NotificationServer&) = delete;

    // What a click on the notification does: the service tells its sender.
    void click(const Shown& notification)
    {
        // The null destination makes this a broadcast: it reaches whoever subscribed to the
        // signal. "default" is the action key the notification specification uses for a click on
        // the notification itself.
        g_dbus_connection_emit_signal(bus_.get(), nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                      "ActionInvoked", g_variant_new("(us)", notification.id, "default"), nullptr);
    }

    // In order of arrival. Entries are only added, and CloseNotification leaves them in place, so
    // a test can still look at or click one that the app has closed.
    std::vector<Shown> shown;

private:
    // Answers each invocation exactly once, whichever branch is taken; a call left without an
    // answer would keep its sender waiting until its timeout.
    void called(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation)
    {
        const std::string_view name(method);
        if (name == "GetCapabilities") {
            // The `^as` format reads up to the null, so the terminator has to stay last when a
            // capability is added.
            const char* capabilities[] = {"actions", "body", nullptr};
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
        } else if (name == "Notify") {
            const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
            guint32 replaces = 0;
            GVariantIter* actions = nullptr;
            GVariant* hints = nullptr;
            gint32 timeout = 0;
            // The `&s` strings point into `parameters` and are not freed. `as` yields an iterator
            // and `@a{sv}` a new reference, and both are released below.
            g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints, &timeout);
            // Ids count from 1, so the first notification gets 0 + 1 = 1, because zero in the
            // "replaces" argument means that nothing is replaced. A call that does name one to
            // replace still adds a new entry with the next id.
            Shown notification{summary, body, {}, static_cast<guint32>(shown.size() + 1)};
            const char* action = nullptr;
            while (g_variant_iter_loop(actions, "&s", &action))
                notification.actions.emplace_back(action);
            g_variant_iter_free(actions);
            g_variant_unref(hints);
            shown.push_back(notification);
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", notification.id));
        } else if (name == "GetServerInformation") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "talvenor", "1", "1.2"));
        } else {
            // CloseNotification ends up here, since GDBus passes on only methods declared in the
            // XML. A null value is sent as an empty reply, which matches its lack of out
            // arguments.
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    GRef<GDBusConnection> bus_;
    guint object_ = 0;
    guint name_ = 0;
};

// Gives each test a bus, a notification service and a distributor of its own, but leaves starting
// the program to the test, since one test has the bus start it and another runs it without a bus.
class PushProgramTest : public kit::testing::ProgramTest {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(testBus.address().empty()) << "dbus-daemon did not start";
        // The programs the test starts find this bus as their session bus.
        kit::testing::useSessionBus(testBus.address());
        bus = testBus.connect();
        ASSERT_TRUE(bus) << "no test bus";
        notifications = std::make_unique<NotificationServer>(bus.get());
        const auto started = distributor->startOn(bus.get());
        ASSERT_TRUE(started.ok()) << started.error();
        // Gives the program the id under which the tests look for it on the bus and at the
        // distributor. It has to be set before startProgram or prepareRun is called.
        infoEntries = std::string("<key>CFBundleIdentifier</key><string>") + appId + "</string>";
    }
    // Stops the program first, while the services it talks to are still there, and drops the
    // connection only after the distributor and the notification service that use it. The session
    // bus setting is undone last so that it does not carry over to later tests.
    void TearDown() override
    {
        stop();
        distributor->stop();
        notifications.reset();
        bus.reset();
        kit::testing::useNoSessionBus();
    }

    // Posts a push to the app's endpoint, as the station's server does: the HTTP status.
    long post(const std::string& endpoint, const std::string& body)
    {
        // The parsed URL is used without a check, so `endpoint` must be a valid URL, such as one
        // the distributor handed out.
        kit::URLRequest request(*kit::URL::parse(endpoint));
        request.method = "POST";
        request.body = body;
        long status = 0;
        bool done = false;
        kit::URLSession::shared()
            ->dataTask(request, [&](std::string, std::optional<kit::HTTPURLResponse> response, std::optional<kit::URLError>) {
                // Hands the result to the main queue, so `status` and `done` are written on the
                // thread that polls them and need no lock. Without a response the status is 0,
                // which fails the callers' comparison with 201.
                kit::MainQueue::async([&, code = response ? response->statusCode : 0] {
                    status = code;
                    done = true;
                });
            })
            ->resume();
        eventually([&] { return done; });
        return status;
    }

    // What the desktop does when the member opens one of the app's notifications, and what any other
    // process on the bus may do: activates the app's open action with a target. Whether it was answered.
    bool openNotification(const std::string& target)
    {
        // The action's parameter travels as an array of variants, holding one element for an
        // action that takes a parameter. The builder is consumed by the g_variant_new call below,
        // and the null there stands for an empty dictionary.
        GVariantBuilder parameters;
        g_variant_builder_init(&parameters, G_VARIANT_TYPE("av"));
        g_variant_builder_add(&parameters, "v", g_variant_new_string(target.c_str()));
        bool answered = false;
        // Asynchronous, because the app may ask the notification service for something before it
        // answers, and that service runs on this thread. The long timeout also has to cover the
        // bus starting the app when it is not running.
        g_dbus_connection_call(bus.get(), appId, "/org/talvenor/PushTest", "org.freedesktop.Application", "ActivateAction",
                               g_variant_new("(sava{sv})", "open-notification", &parameters, nullptr), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, 60'000, nullptr,
                               +[](GObject* source, GAsyncResult* result, gpointer data) {
                                   // An error reply ends the call too, so a true result means the
                                   // call finished, not that the action succeeded. The tests find
                                   // out what happened from the traced lines.
                                   GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                                   if (reply)
                                       g_variant_unref(reply);
                                   *static_cast<bool*>(data) = true;
                               },
                               &answered);
        return eventually([&] { return answered; });
    }

    // Calls the app's push connector from `from`, as a distributor would: the name of the D-Bus error
    // it answered with, empty for none.
    static std::string callConnector(GDBusConnection* from, const char* method, GVariant* parameters)
    {
        GError* error = nullptr;
        // The sync call takes over the floating `parameters`, so callers pass a freshly built
        // variant and do not release it.
        const Unique<GVariant, g_variant_unref> reply(g_dbus_connection_call_sync(
            from, appId, "/org/unifiedpush/Connector", "org.unifiedpush.Connector1", method, parameters, nullptr,
            G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, &error));
        if (!error)
            return "";
        const Unique<GError, g_error_free> failure(error);
        const Unique<char, g_free> name(g_dbus_error_get_remote_error(error));
        // A remote error name exists only when the other side sent the error. For a local failure
        // such as a timeout the message is returned instead, so the result is still not empty.
        return name ? name.get() : error->message;
    }

    // Registration happens some time after the program starts, so this polls the distributor. The
    // result is empty if the app has not registered by the time eventually() gives up.
    std::optional<std::string> endpoint()
    {
        std::optional<std::string> found;
        eventually([&] { return (found = distributor->endpointFor(appId)).has_value(); });
        return found;
    }

    // Where the bus looks for service files. It is declared before `testBus`, which takes its path
    // while being constructed. It starts empty, and the launch test writes a file into it later.
    kit::testing::TemporaryDirectory services;
    kit::testing::PrivateBus testBus{services.path()};
    kit::testing::Connection bus;
    std::unique_ptr<NotificationServer> notifications;
    std::shared_ptr<PushDistributor> distributor = PushDistributor::create();
};

// Listens to the four push events and reports each, and the pending queue after each, on the console.
constexpr char pushBundle[] = R"JS(
AppRegistry.registerComponent('TALVENOR', () => () => h(View, {}, h(Text, {}, 'lobby')));
NativeModules.SplashScreen.hide();
const Push = NativeModules.TalvenorPush;
const events = new NativeEventEmitter(Push);
for (const name of ['remoteNotificationArrived', 'remoteNotificationOpened', 'localNotification', 'customMessage']) {
  events.addListener(name, (payload) => {
    console.log('push ' + name + ' ' + JSON.stringify(payload));
    Push.takePendingNotifications().then((pending) => console.log('pending ' + JSON.stringify(pending)));
    if (name === 'customMessage' && payload.again) NativeModules.ReactNativeModule.JPushAppKey({ data: { appkey: 'demo-key' } });
  });
}
Push.takePendingNotifications().then((pending) => console.log('pending at start ' + JSON.stringify(pending)));
NativeModules.ReactNativeModule.JPushAppKey({ data: { appkey: 'demo-key' } });
)JS";

}  // namespace

TEST_F(PushProgramTest, APushInFrontIsShownAndArrivesOpeningItQueuesItAndCustomMessagesFollowEachRegistration)
{
    startProgram(pushBundle);
    const auto address = endpoint();
    ASSERT_TRUE(address) << "the app never registered with the distributor";
    EXPECT_TRUE(eventually([&] { return saw("push: the endpoint is " + *address); }));
    EXPECT_TRUE(eventually([&] { return saw("pending at start []"); }));

    ASSERT_EQ(post(*address, R"({"aps": {"alert": "开奖了"}, "draw": 42})"), 201);
    ASSERT_TRUE(eventually([&] { return saw(R"(push remoteNotificationArrived {"aps":{"alert":"开奖了"},"draw":42})"); }));
    ASSERT_TRUE(eventually([&] { return !notifications->shown.empty(); })) << "nothing was shown";
    EXPECT_EQ(notifications->shown[0].body, "开奖了");
    EXPECT_TRUE(eventually([&] { return consoleLinesWith("pending []") == 1; })) << "an arrived push is not queued";

    notifications->click(notifications->shown[0]);
    ASSERT_TRUE(eventually([&] { return saw(R"(push remoteNotificationOpened {"aps":{"alert":"开奖了"},"draw":42})"); }));
    EXPECT_TRUE(eventually([&] { return saw(R"(pending [{"aps":{"alert":"开奖了"},"draw":42}])"); }));

    // A custom message, then one that makes the bundle register again: that one's successor arrives twice.
    ASSERT_EQ(post(*address, R"({"type": "balance", "again": true})"), 201);
    ASSERT_TRUE(eventually([&] { return consoleLinesWith(R"(push customMessage {"again":true,"type":"balance"})") == 1; }));
    ASSERT_EQ(post(*address, R"({"type": "balance"})"), 201);
    EXPECT_TRUE(eventually([&] { return consoleLinesWith(R"(push customMessage {"type":"balance"})") == 2; }));

    // What is no payload is logged and dropped; the app goes on.
    ASSERT_EQ(post(*address, "not json"), 201);
    EXPECT_TRUE(eventually([&] { return saw("push: a message was dropped: not JSON"); }));
    EXPECT_EQ(stop(), 0);
}

TEST_F(PushProgramTest, OpeningANotificationStartsTheAppWithItQueuedBeforeTheBundleRuns)
{
    // What the desktop does when the member opens one of the app's notifications while it is not
    // running: it asks the bus for the app's open action, and the bus starts the app for it.
    std::ofstream service(services / (std::string(appId) + ".service"));
    // The daemon starts this command, not the test, so the home folders are passed through env.
    // Nothing is quoted, so the paths and arguments must contain no spaces.
    service << "[D-BUS Service]\nName=" << appId << "\nExec=/usr/bin/env HOME=" << home.path().string()
            << " XDG_DATA_HOME=" << (home / "data").string() << " XDG_CACHE_HOME=" << (home / "cache").string()
            << " XDG_CONFIG_HOME=" << (home / "config").string() << " " << TALVENOR_BINARY;
    for (const auto& argument : prepareRun(pushBundle))
        service << " " << argument;
    service << " --headless\n";
    // Flushes the file before the activation below, which makes the bus look for it.
    service.close();
    const kit::Value payload = {{"aps", {{"alert", "中奖了"}}}, {"prize", 8}};
    ASSERT_TRUE(openNotification(kit::toJSON({{"remote", true}, {"payload", payload}})));
    EXPECT_TRUE(eventually([&] { return saw(R"(pending at start [{"aps":{"alert":"中奖了"},"prize":8}])"); }))
        << "the opened notification was not queued at launch";
    // Checked only after the pending line has appeared, when the bundle has already added its
    // listeners and read the queue.
    EXPECT_EQ(consoleLinesWith("push remoteNotificationOpened"), 0u) << "a launch only queues it";

    // The activated app is the bus's child, not the test's: it is asked to stop through its pid.
    const kit::Unique<GVariant, g_variant_unref> pid(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
        g_variant_new("(s)", appId), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    ASSERT_TRUE(pid);
    guint32 process = 0;
    g_variant_get(pid.get(), "(u)", &process);
    ::kill(static_cast<pid_t>(process), SIGTERM);
    // Signal 0 delivers nothing and only tests whether the process exists. waitpid would not work
    // here, as the process is not a child of the test.
    EXPECT_TRUE(eventually([&] { return ::kill(static_cast<pid_t>(process), 0) != 0; }));
}

TEST_F(PushProgramTest, OnlyTheDistributorTheAppRegisteredWithReachesItsPushConnector)
{
    startProgram(pushBundle);
    const auto address = endpoint();
    ASSERT_TRUE(address) << "the app never registered with the distributor";
    // The stranger gets the real token, so a refusal can only come from a check on who is calling,
    // not from a wrong token.
    const std::string token = distributor->registrations().back().token;

    // Another connection on the bus that learned the token.
    const auto stranger = testBus.connect();
    constexpr const char* denied = "org.freedesktop.DBus.Error.AccessDenied";
    // `@ay` takes a ready-made byte array, here the message body, between the token and a message
    // id.
    EXPECT_EQ(callConnector(stranger.get(), "Message",
                            g_variant_new("(s@ays)", token.c_str(), g_variant_new_bytestring(R"({"type": "forged"})"), "x")),
              denied);
    EXPECT_EQ(callConnector(stranger.get(), "NewEndpoint", g_variant_new("(ss)", token.c_str(), "http://127.0.0.1:1/stolen")),
              denied);
    EXPECT_TRUE(eventually([&] {
        return linesWith("which is not the distributor the app registered with; refused").size() == 2;
    })) << "one line a call";

    // The distributor's own pushes still arrive; the stranger's message and endpoint never did.
    ASSERT_EQ(post(*address, R"({"type": "balance"})"), 201);
    // The stranger's calls had been answered before this push was posted, so once it arrives the
    // two checks for absence below mean something.
    EXPECT_TRUE(eventually([&] { return consoleLinesWith(R"(push customMessage {"type":"balance"})") == 1; }));
    EXPECT_EQ(consoleLinesWith("forged"), 0u);
    EXPECT_FALSE(saw("stolen"));
    EXPECT_EQ(stop(), 0);
}

TEST_F(PushProgramTest, AnOpenedNotificationTooLargeOrTooDeepIsIgnoredWithALineAndTheAppGoesOn)
{
    startProgram(pushBundle);
    // Without the name on the bus there would be nothing to activate: this test installs no
    // service file, and openNotification returns true for an error reply as well.
    ASSERT_TRUE(eventually([&] { return saw(std::string("application: ") + appId + " on the session bus"); }));
    ASSERT_TRUE(eventually([&] { return saw("pending at start []"); }));
    // Adds 36 bytes around the brackets: a depth of 100,000 gives 2 × 100,000 + 36 = 200036 bytes,
    // over the size limit. A depth of 5,000 gives 10036, which is under 16384 and so gets as far
    // as the nesting check.
    const auto nested = [](std::size_t depth) {
        return R"({"remote": true, "payload": {"a": )" + std::string(depth, '[') + std::string(depth, ']') + "}}";
    };
    const struct {
        std::string target;
        const char* logged;
    } refused[] = {
        // 200 kB, which crashed the app as it copied the parsed target.
        {nested(100'000), "push: an opened notification was ignored: 200036 bytes, over the limit of 16384"},
        {nested(5'000), "push: an opened notification was ignored: nested deeper than 64 levels"},
    };
    for (const auto& c : refused) {
        ASSERT_TRUE(openNotification(c.target));
        EXPECT_TRUE(eventually([&] { return saw(c.logged); })) << c.logged;
    }
    // Still running, and a notification of its own still opens.
    ASSERT_TRUE(openNotification(R"({"remote": true, "payload": {"aps": {"alert": "开奖了"}}})"));
    EXPECT_TRUE(eventually([&] { return saw(R"(push remoteNotificationOpened {"aps":{"alert":"开奖了"}})"); }));
    // Two refused targets, two lines; the valid notification opened after them must not add a
    // third.
    EXPECT_EQ(linesWith("push: an opened notification was ignored").size(), 2u) << "one line each";
    EXPECT_EQ(stop(), 0);
}

TEST_F(PushProgramTest, ASecondStartAsksTheFirstToComeToTheFrontAndEnds)
{
    startProgram(pushBundle);
    // The second start must find the name already taken, otherwise it could become the first
    // instance itself.
    ASSERT_TRUE(eventually([&] { return saw(std::string("application: ") + appId + " on the session bus"); }));
    // A home of its own keeps the second process away from the first one's files. It is given the
    // same Info.plist, so both have the same id, and that is what makes them meet on the bus.
    kit::testing::TemporaryDirectory secondHome;
    const pid_t second = kit::testing::spawnProgram(secondHome.path(), {"run", "--headless", "--info", (home / "Info.plist").string(),
                                                                       "--bundle", (home / "bundle.js").string()});
    ASSERT_GT(second, 0);
    EXPECT_EQ(kit::testing::waitForProgram(second, std::chrono::seconds(60)), 0);
    EXPECT_EQ(::kill(child, 0), 0) << "the first one goes on";
    EXPECT_EQ(stop(), 0);
}

TEST_F(PushProgramTest, WithoutAnyBusTheAppRunsAloneAndSaysPushesAreUnavailable)
{
    // A program with no session bus, which must not start one of its own (dbus-launch) either.
    kit::testing::useNoSessionBus();
    // SetUp pointed new programs at the test bus, so the call above has to come before this start
    // to take effect.
    startProgram(pushBundle);
    EXPECT_TRUE(eventually([&] { return saw("running alone, and pushes and notifications are unavailable"); }));
    EXPECT_TRUE(eventually([&] { return saw("remote and desktop notifications are unavailable"); }));
    EXPECT_EQ(stop(), 0);
}
