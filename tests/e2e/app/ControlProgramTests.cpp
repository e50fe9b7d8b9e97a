/*
 * Starts a private session bus, points the program and `talvenor ctl` at it, and runs each ctl
 * command as a process of its own. The lobby bundle draws one button that opens a game page served
 * on loopback, so a tap can be followed into the view tree, the controller stack and the events on
 * the bus. The bus must be in place before anything is started, and the program must be stopped
 * before the bus goes. Status 0 means done, 1 a request that failed, and 2 a wrong command line.
 */
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/GRef.h"
#include "platform/foundation/Unique.h"
#include "platform/foundation/Value.h"
#include "tests/e2e/support/ProgramTest.h"
#include "tests/e2e/support/SessionBus.h"
#include "tests/e2e/support/ShellCommand.h"
#include "tests/unit/support/LoopbackHttpServer.h"
#include "tests/unit/support/PrivateBus.h"
#include "tests/unit/support/TemporaryDirectory.h"

// The real program driven from outside through `talvenor ctl`, on a session bus of the test's own.
namespace {

using kit::testing::HttpReply;
using kit::testing::HttpRequest;
using kit::testing::LoopbackHttpServer;

// Serves as the program's bundle identifier, the name looked up on the bus and the --app argument.
// The object path /org/talvenor/ControlTest further down is the same text with slashes, so the two
// have to be changed together.
constexpr const char* appId = "org.talvenor.ControlTest";

kit::testing::CommandResult ctl(const std::string& arguments)
{
    return kit::testing::runShellCommand(std::string(TALVENOR_BINARY) + " ctl --app " + appId + " " + arguments);
}

// The centre of the first view in the tree that shows `text`.
std::optional<std::pair<double, double>> centreOf(const kit::Value& node, const std::string& text)
{
    // Goes depth first and looks at a view before its subviews. With x 20 and width 100, the
    // centre is at 20 + 100 / 2 = 70. No parent's offset is added, so the result fits a tap only
    // if the tree gives frames in screen coordinates.
    if (node.value("text", "") == text) {
        const auto& frame = node["frame"];
        return std::pair{frame["x"].get<double>() + frame["width"].get<double>() / 2,
                         frame["y"].get<double>() + frame["height"].get<double>() / 2};
    }
    // A view without subviews reads as an empty array, which ends the recursion.
    for (const auto& subview : node.value("subviews", kit::Value::array())) {
        if (auto found = centreOf(subview, text))
            return found;
    }
    return std::nullopt;
}

class ControlProgramTest : public kit::testing::ProgramTest {
protected:
    void SetUp() override
    {
        // Checked before the address is used, or the program and ctl could not be pointed at the
        // test's bus.
        ASSERT_FALSE(testBus.address().empty()) << "dbus-daemon did not start";
        // The program and `talvenor ctl` find this bus as their session bus.
        kit::testing::useSessionBus(testBus.address());
        bus = testBus.connect();
        ASSERT_TRUE(bus) << "no test bus";
        infoEntries = std::string("<key>CFBundleIdentifier</key><string>") + appId + "</string>";
    }
    void TearDown() override
    {
        // The program uses the bus, so it is stopped while the bus is still there; only then are
        // the connection and the session setting given up.
        stop();
        bus.reset();
        kit::testing::useNoSessionBus();
    }

    bool onTheBus()
    {
        // Asks the bus daemon itself, so this works whether or not the program answers. A failed
        // call gives no reply and leaves `owned` at FALSE, which a caller that polls treats as not
        // there yet.
        kit::Unique<GVariant, g_variant_unref> reply(g_dbus_connection_call_sync(
            bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            g_variant_new("(s)", appId), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
        gboolean owned = FALSE;
        if (reply)
            g_variant_get(reply.get(), "(b)", &owned);
        return owned;
    }

    std::string lobby() const
    {
        // The page's address is put in when the method is called, after the server has started.
        // The press handler sends its arguments as JSON text, which is what pushGameDetailPage is
        // given here.
        return "AppRegistry.registerComponent('TALVENOR', () => () => h(View, {style: {flex: 1, paddingTop: 100}},\n"
               "  h(Button, {title: '打开游戏', onPress: () => NativeModules.ReactNativeModule.pushGameDetailPage(\n"
               "    JSON.stringify({blockRotation: 2, gameName: '捕鱼', webViewType: 'WKWebView', gameUrl: '"
            + server.url("/game.html")
            + "'}))})));\n"
              "NativeModules.SplashScreen.hide();\n";
    }

    // Declared before the bus, which takes its path, and so also destroyed after it.
    kit::testing::TemporaryDirectory services;
    kit::testing::PrivateBus testBus{services.path()};
    kit::testing::Connection bus;
    LoopbackHttpServer server{[](const HttpRequest&) {
        HttpReply reply;
        reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        reply.body = "<!doctype html><title>game</title><p>game</p>";
        return reply;
    }};
};

TEST_F(ControlProgramTest, TappingTheLobbysButtonPushesAPageThatTheTreeTheStackAndTheEventsShow)
{
    std::vector<std::string> events;
    // Subscribed before the program starts, so that no early event is missed. The plus sign turns
    // the lambda into a plain function pointer, which can capture nothing; the vector therefore
    // travels through the data argument.
    const guint subscription = g_dbus_connection_signal_subscribe(
        bus.get(), nullptr, "org.talvenor.Control1", "Event", "/org/talvenor/ControlTest", nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer data) {
            // "&s" lends a pointer into the parameters instead of a copy, so the text is copied
            // into the vector before the callback returns.
            const char* line = nullptr;
            g_variant_get(parameters, "(&s)", &line);
            static_cast<std::vector<std::string>*>(data)->emplace_back(line);
        },
        &events, nullptr);
    startProgram(lobby(), false, {"--development"});

    std::optional<std::pair<double, double>> button;
    // ctl fails until the program is on the bus, and the tree may lack the button until the lobby
    // is drawn, so both are tried again together. The assignment in the condition keeps the centre
    // for the tap.
    ASSERT_TRUE(eventually([&] {
        const auto tree = ctl("tree");
        return tree.status == 0 && (button = centreOf(kit::Value::parse(tree.output, nullptr, false), "打开游戏"));
    })) << "the lobby's button is in the tree";

    const auto tapped = ctl("tap " + std::to_string(button->first) + " " + std::to_string(button->second));
    ASSERT_EQ(tapped.status, 0) << tapped.output;
    // The tap returns before the new page has to be there, so the stack, the tree and the events
    // are each polled.
    EXPECT_TRUE(eventually([&] { return ctl("stack").output.find("\"WKWebViewController\"") != std::string::npos; }));
    EXPECT_TRUE(eventually([&] { return ctl("tree").output.find("\"ModernWebView\"") != std::string::npos; }))
        << ctl("tree").output;
    EXPECT_TRUE(eventually([&] {
        for (const auto& line : events) {
            const auto event = kit::Value::parse(line, nullptr, false);
            if (event.value("type", "") == "navigation" && event.value("controller", "") == "WKWebViewController")
                return true;
        }
        return false;
    })) << "the push reached the bus as an event";
    // The subscription points to the local vector, so it has to end before the vector does.
    g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
}

TEST_F(ControlProgramTest, BadArgumentsAreAnsweredWithAnErrorNamingTheProblemAndTheAppCarriesOn)
{
    startProgram(lobby(), false, {"--development"});
    ASSERT_TRUE(eventually([&] { return ctl("tree").status == 0; }));
    // Each command is well formed, so ctl passes it on and the program has to refuse it. In the
    // drag the first point is on the screen and only the second, with y = -5, is not, so both ends
    // must be checked.
    const std::pair<std::string, std::string> cases[] = {
        {"tap 400 100", "the point (400, 100) is off the screen"},
        {"drag 10 10 10 -5", "the point (10, -5) is off the screen"},
        {"key hyper", "no key is named \"hyper\""},
        {"rotate sideways", "no orientation is named \"sideways\""},
        {"screenshot /nonexistent/folder/shot.png", "could not write /nonexistent/folder/shot.png"},
    };
    for (const auto& [arguments, problem] : cases) {
        SCOPED_TRACE(arguments);
        const auto answered = ctl(arguments);
        EXPECT_EQ(answered.status, 1);
        EXPECT_NE(answered.output.find(problem), std::string::npos) << answered.output;
    }
    // The same command that failed above now gets a folder that exists, which shows that the
    // refusal came from the path and that the program still works after five errors.
    const auto shot = home / "shot.png";
    EXPECT_EQ(ctl("screenshot " + shot.string()).status, 0);
    EXPECT_TRUE(std::filesystem::file_size(shot) > 0);
    EXPECT_EQ(ctl("tree").status, 0) << "the app is unharmed";
}

TEST_F(ControlProgramTest, WithoutTheDevelopmentSwitchTheInterfaceIsNotThere)
{
    startProgram(lobby());
    // Waiting for the name shows that the program is up, so the failure that follows comes from
    // the absent interface and not from a program still starting.
    ASSERT_TRUE(eventually([&] { return onTheBus(); }));
    const auto tree = ctl("tree");
    EXPECT_EQ(tree.status, 1);
    EXPECT_NE(tree.output.find("org.talvenor.Control1"), std::string::npos) << tree.output;
}

TEST_F(ControlProgramTest, UsageErrorsEndWithStatus2)
{
    // No program is started in this test. ctl has to find these mistakes from its arguments alone,
    // before it calls anyone, or the status would be 1.
    const std::pair<std::string, std::string> cases[] = {
        {"frob", "unknown command 'frob'"},
        {"tap 10", "tap takes 2 numbers"},
        {"tap 10 ten", "tap takes numbers, not \"ten\""},
        {"events now", "events takes no arguments"},
    };
    for (const auto& [arguments, problem] : cases) {
        SCOPED_TRACE(arguments);
        const auto answered = ctl(arguments);
        EXPECT_EQ(answered.status, 2);
        EXPECT_NE(answered.output.find(problem), std::string::npos) << answered.output;
    }
}

TEST_F(ControlProgramTest, EventsEndsWithStatus0AsSoonAsItsReaderGoes)
{
    // As behind `| grep -m1 …` once grep has its line: the reader closes the pipe while no event comes.
    int ends[2];
    // ends[0] is the end for reading and ends[1] the one for writing.
    ASSERT_EQ(::pipe(ends), 0);
    auto starter = kit::testing::launcher(G_SUBPROCESS_FLAGS_NONE);
    // The launcher now owns the writing end and closes it, so it must not be closed here as well.
    g_subprocess_launcher_take_stdout_fd(starter.get(), ends[1]);
    // No program is running, so ctl never has an event to write. It can't learn from a failed
    // write that the reader has gone and has to watch the pipe itself.
    const auto events = kit::GRef<GSubprocess>::adopt(
        g_subprocess_launcher_spawn(starter.get(), nullptr, TALVENOR_BINARY, "ctl", "--app", appId, "events", nullptr));
    ASSERT_TRUE(events);
    // Releasing the launcher gives up the test's copy of the writing end; closing the reading end
    // then leaves ctl with a pipe that nobody reads.
    starter.reset();
    ::close(ends[0]);
    bool ended = false;
    // The wait is asynchronous so that a ctl that hangs fails the test by timeout instead of
    // blocking it forever.
    g_subprocess_wait_async(
        events.get(), nullptr, +[](GObject*, GAsyncResult*, gpointer ended) { *static_cast<bool*>(ended) = true; },
        &ended);
    ASSERT_TRUE(eventually([&] { return ended; })) << "ctl events is still waiting for an event to write";
    // False if a signal ended the process, so dying of SIGPIPE would not pass as a normal end. The
    // exit status means something only after this check.
    EXPECT_TRUE(g_subprocess_get_if_exited(events.get()));
    EXPECT_EQ(g_subprocess_get_exit_status(events.get()), 0);
}

}  // namespace
