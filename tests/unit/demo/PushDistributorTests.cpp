/*
 * Tests a push distributor over a private D-Bus and real HTTP. An app registers a token by a bus
 * call and receives an endpoint address in a NewEndpoint call; bytes posted there come back to it
 * as a Message call. The distributor and the fake app share this process's main loop, so the
 * helpers start bus calls, posts and child processes asynchronously and run the loop until a flag
 * is set. The distributor must be on the bus before anything registers. The last two tests run the
 * program itself against the same bus.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <atomic>
#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "demo/PushDistributor.h"
#include "platform/foundation/GRef.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/Unique.h"
#include "tests/unit/support/PrivateBus.h"
#include "tests/unit/support/TemporaryDirectory.h"
#include "tests/unit/support/WaitUntil.h"

namespace {

using kit::testing::Connection;
using kit::testing::PrivateBus;
using kit::testing::launcher;
using kit::testing::waitUntil;
using Variant = kit::Unique<GVariant, g_variant_unref>;

// The name FakeConnector owns on the bus. The Info.plist written in the push command test carries
// it too.
constexpr const char* appName = "org.talvenor.Test";

// Holds either a value or the reason there is none, so a test can check a success and a named
// D-Bus error in the same way.
struct Reply {
    Variant value;
    std::string errorName;
};

// Calls a method and runs the main loop until the answer is in: the distributor answers on this very
// loop, so a blocking call would wait for itself.
Reply call(GDBusConnection* connection, const char* interface, const char* method, GVariant* parameters,
           const char* destination = PushDistributor::busName)
{
    // The callback writes into this frame through a plain pointer, so the function must not return
    // before the callback has run.
    struct Pending {
        bool done = false;
        Reply reply;
    } pending;
    // NO_AUTO_START keeps the bus from launching a service for a name nobody owns, so such a call
    // fails instead. The call takes over the floating parameters, and it gives up after 10000
    // milliseconds.
    g_dbus_connection_call(
        connection, destination, PushDistributor::objectPath, interface, method, parameters, nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto& pending = *static_cast<Pending*>(data);
            GError* error = nullptr;
            pending.reply.value.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
            if (error) {
                // Only an error sent over the bus has a remote name. For a local one, such as a
                // timeout, the message stands in for it.
                kit::Unique<char, g_free> name(g_dbus_error_get_remote_error(error));
                pending.reply.errorName = name ? name.get() : error->message;
                g_error_free(error);
            }
            pending.done = true;
        },
        &pending);
    waitUntil([&] { return pending.done; });
    // Moved out because the reply owns its variant, and a member of a local is not moved on return
    // by itself.
    return std::move(pending.reply);
}

// One call as the app received it. An Unregistered call fills in just method and token.
struct ConnectorCall {
    std::string method;
    std::string token;
    // NewEndpoint's endpoint, or Message's bytes.
    std::string text;
    std::string messageId;
};

// The app's side as the distributor sees it: a connection owning the app's name, with
// org.unifiedpush.Connector1 at /org/unifiedpush/Connector recording each call.
class FakeConnector {
public:
    explicit FakeConnector(const PrivateBus& bus) : connection_(bus.connect())
    {
        // Parsed once and kept for the life of the process, since the registered objects refer to
        // the interface in it.
        static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(R"xml(<node>
  <interface name="org.unifiedpush.Connector1">
    <method name="NewEndpoint"><arg type="s" direction="in"/><arg type="s" direction="in"/></method>
    <method name="Message"><arg type="s" direction="in"/><arg type="ay" direction="in"/><arg type="s" direction="in"/></method>
    <method name="Unregistered"><arg type="s" direction="in"/></method>
  </interface>
</node>)xml", nullptr);
        // Handles method calls only; the interface declares no properties to get or set.
        static const GDBusInterfaceVTable vtable = {called, nullptr, nullptr, {}};
        // The address of calls is handed over as the callback's data, so this object must stay
        // where it is while it is registered.
        object_ = g_dbus_connection_register_object(connection_.get(), "/org/unifiedpush/Connector", node->interfaces[0],
                                                    &vtable, &calls, nullptr, nullptr);
        // Requested after the object is in place, so whoever sees the name can already call it.
        // The outcome is kept for the test to assert, because ASSERT macros cannot be used in a
        // constructor.
        ownsName_ = PrivateBus::requestName(connection_.get(), appName);
    }
    // Closing the connection makes the bus release the app's name, and this is how a test lets the
    // app go away.
    ~FakeConnector()
    {
        g_dbus_connection_unregister_object(connection_.get(), object_);
        g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
    }

    bool ownsName() const { return ownsName_; }
    GDBusConnection* connection() const { return connection_.get(); }

    // In order of arrival. The main loop fills it, so it grows only while a test is waiting.
    std::vector<ConnectorCall> calls;

    // Returns copies, so a result stays as it is when further calls arrive.
    std::vector<ConnectorCall> callsOf(const std::string& method) const
    {
        std::vector<ConnectorCall> found;
        for (const auto& c : calls)
            if (c.method == method)
                found.push_back(c);
        return found;
    }
    // The calls of that method, once there are at least `count`.
    std::vector<ConnectorCall> waitFor(const std::string& method, size_t count)
    {
        // May also end because the wait gave up, and more calls than count may be in by then.
        // Callers therefore check the size they get.
        waitUntil([&] { return callsOf(method).size() >= count; });
        return callsOf(method);
    }

private:
    static void called(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
                       GDBusMethodInvocation* invocation, gpointer data)
    {
        ConnectorCall call{method, {}, {}, {}};
        const char* token = nullptr;
        if (call.method == "Message") {
            Variant bytes;
            const char* id = nullptr;
            // "&s" lends pointers into parameters, which hold for the length of this call, while
            // "@ay" hands over a reference that bytes has to release.
            g_variant_get(parameters, "(&s@ay&s)", &token, &bytes, &id);
            gsize size = 0;
            const auto* data = static_cast<const char*>(g_variant_get_fixed_array(bytes.get(), &size, 1));
            // An empty array may come as a null pointer with size 0. Giving the size keeps NUL
            // bytes inside a message, where a C string would end.
            call.text.assign(data ? data : "", size);
            call.messageId = id;
        } else if (call.method == "NewEndpoint") {
            const char* endpoint = nullptr;
            g_variant_get(parameters, "(&s&s)", &token, &endpoint);
            call.text = endpoint;
        } else {
            // Unregistered is the one method left, as the interface above declares three.
            g_variant_get(parameters, "(&s)", &token);
        }
        call.token = token;
        static_cast<std::vector<ConnectorCall>*>(data)->push_back(std::move(call));
        // Every call is answered, here with an empty result, so that the caller is not left
        // waiting for its timeout.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    Connection connection_;
    guint object_ = 0;
    bool ownsName_ = false;
};

// Keeps an HTTP answer apart from a failed exchange: a refusal has a status and no failure, while
// a connection that broke has a failure text.
struct Posted {
    long status = 0;
    std::string failure;
};

Posted send(const std::string& method, const std::string& address, std::string body, bool chunked = false)
{
    // The parse result is used unchecked, so the address must be a valid URL.
    kit::URLRequest request(*kit::URL::parse(address));
    request.method = method;
    request.body = std::move(body);
    if (chunked)
        request.setValue("chunked", "Transfer-Encoding");
    // Shared with the completion handler, so a handler that runs after the wait gave up still
    // writes to live memory.
    auto posted = std::make_shared<Posted>();
    // Atomic because the handler need not run on the thread that waits here.
    auto done = std::make_shared<std::atomic<bool>>(false);
    kit::URLSession::shared()
        ->dataTask(request,
                   [posted, done](std::string, std::optional<kit::HTTPURLResponse> response, std::optional<kit::URLError> error) {
                       if (response)
                           posted->status = response->statusCode;
                       if (error)
                           posted->failure = error->description;
                       *done = true;
                       // Wakes the main loop once the flag is set, so the wait can notice it.
                       kit::MainQueue::async([] {});
                   })
        ->resume();
    waitUntil([&] { return done->load(); });
    return *posted;
}

// status stays -1 when the program could not be started or did not end by its own exit, as after a
// signal. No expected exit status can be mistaken for it.
struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the real program against the private bus, running the main loop meanwhile so the distributor
// and the connector in this process can answer it.
Finished talvenor(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment)
{
    auto starter = launcher(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
    // Removed before the given environment is applied: a value from the developer's shell cannot
    // leak in, yet a test can still set its own.
    g_subprocess_launcher_unsetenv(starter.get(), "TALVENOR_INFO_PLIST");
    for (const auto& [name, value] : environment)
        g_subprocess_launcher_setenv(starter.get(), name.c_str(), value.c_str(), TRUE);
    // Holds pointers into the caller's strings, which outlive the spawn. The list must end in a
    // null pointer.
    std::vector<const char*> argv = {TALVENOR_BINARY};
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    const auto process
        = kit::GRef<GSubprocess>::adopt(g_subprocess_launcher_spawnv(starter.get(), argv.data(), nullptr));
    // A program that could not be started gives the default Finished, with status -1 and no
    // output.
    if (!process)
        return {};
    struct Pending {
        bool done = false;
        Finished finished;
    } pending;
    g_subprocess_communicate_utf8_async(
        process.get(), nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto& pending = *static_cast<Pending*>(data);
            char* out = nullptr;
            char* err = nullptr;
            if (g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &out, &err, nullptr)) {
                pending.finished.out = out ? out : "";
                pending.finished.err = err ? err : "";
                // The exit status may be asked for only after a normal exit, not after a signal.
                if (g_subprocess_get_if_exited(G_SUBPROCESS(source)))
                    pending.finished.status = g_subprocess_get_exit_status(G_SUBPROCESS(source));
            }
            g_free(out);
            g_free(err);
            pending.done = true;
        },
        &pending);
    // When the wait gives up, the program is killed and waited for again, so the callback runs
    // while pending still exists. Returning at once would leave it writing to a dead frame.
    if (!waitUntil([&] { return pending.done; })) {
        g_subprocess_force_exit(process.get());
        waitUntil([&] { return pending.done; });
    }
    return pending.finished;
}

// A private bus per test, with the distributor, the app's connector and a second client on it.
// Names and registrations thus never meet those of the user's session or of another test.
class PushDistributorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
        // Comes before the connector, so the distributor's name is on the bus by the time a test
        // registers.
        const auto started = distributor->startOnBusAt(bus.address());
        ASSERT_TRUE(started.ok()) << started.error();
        address = started.value();
        connector = std::make_unique<FakeConnector>(bus);
        ASSERT_TRUE(connector->ownsName());
        tool = bus.connect();
    }
    // Runs even after SetUp stopped at a failed assertion, so tool may not be connected yet. The
    // distributor may also have been stopped by the test already.
    void TearDown() override
    {
        distributor->stop();
        connector.reset();
        if (tool)
            g_dbus_connection_close_sync(tool.get(), nullptr, nullptr);
    }

    // Registers from the connector's own connection, as the app does; answers (result, reason).
    std::pair<std::string, std::string> registerApp(const std::string& serviceName, const std::string& token)
    {
        // The third argument is the description, which the registrations list later shows.
        const Reply reply = call(connector->connection(), "org.unifiedpush.Distributor1", "Register",
                                 g_variant_new("(sss)", serviceName.c_str(), token.c_str(), "Talvenor"));
        // The missing answer goes into the result, so a failed comparison prints the D-Bus error.
        if (!reply.value)
            return {"no answer: " + reply.errorName, ""};
        const char* result = nullptr;
        const char* reason = nullptr;
        g_variant_get(reply.value.get(), "(&s&s)", &result, &reason);
        return {result, reason};
    }

    // Registers the app's token and answers the endpoint NewEndpoint brought.
    std::string endpointRegistered(const std::string& token)
    {
        // Counted before registering, so the wait is for a new call and not satisfied by an older
        // one: with one NewEndpoint already in, it waits for two.
        const size_t before = connector->callsOf("NewEndpoint").size();
        EXPECT_EQ(registerApp(appName, token).first, "REGISTRATION_SUCCEEDED");
        const auto endpoints = connector->waitFor("NewEndpoint", before + 1);
        // Too few or too many calls give an empty endpoint, which the caller's own checks then
        // report.
        if (endpoints.size() != before + 1)
            return "";
        EXPECT_EQ(endpoints.back().token, token);
        return endpoints.back().text;
    }

    // Asks over the bus, as a tool would, while distributor->endpointFor asks the object directly.
    // A failure comes back in errorName.
    Reply endpointFor(const std::string& serviceName)
    {
        return call(tool.get(), "org.talvenor.PushService1", "EndpointFor", g_variant_new("(s)", serviceName.c_str()));
    }

    // Declared first and so destroyed last, after the distributor and the connections that use it.
    PrivateBus bus;
    std::shared_ptr<PushDistributor> distributor = PushDistributor::create();
    std::string address;
    std::unique_ptr<FakeConnector> connector;
    // Another client on the bus, as the tools are.
    Connection tool;
};

// Gives an empty string for a failed reply. The text is borrowed from the reply and copied on
// return.
std::string stringIn(const Reply& reply)
{
    const char* text = "";
    if (reply.value)
        g_variant_get(reply.value.get(), "(&s)", &text);
    return text;
}

}  // namespace

TEST_F(PushDistributorTest, RegisteringGivesTheAppALoopbackEndpointAndTheSameOneAgain)
{
    EXPECT_TRUE(std::regex_match(address, std::regex(R"(http://127\.0\.0\.1:[1-9][0-9]*)"))) << address;
    // Calls registerApp itself, not endpointRegistered, to see the reason too: it must be empty on
    // success.
    EXPECT_EQ(registerApp(appName, "token-1"), std::make_pair(std::string("REGISTRATION_SUCCEEDED"), std::string()));
    auto endpoints = connector->waitFor("NewEndpoint", 1);
    ASSERT_EQ(endpoints.size(), 1u);
    EXPECT_EQ(endpoints[0].token, "token-1");
    const std::string first = endpoints[0].text;
    // 36 characters of hex digits and hyphens is the length of a UUID in text form.
    EXPECT_TRUE(std::regex_match(first, std::regex(address + "/push/[0-9a-f-]{36}"))) << first;

    // Registering a known token again sends its endpoint once more, unchanged, while another token
    // gets its own.
    EXPECT_EQ(endpointRegistered("token-1"), first);
    const std::string second = endpointRegistered("token-2");
    EXPECT_NE(second, first);
    EXPECT_TRUE(second.starts_with(address + "/push/")) << second;

    // Three registrations but two entries: the repeated token did not add a second one.
    const auto registrations = distributor->registrations();
    ASSERT_EQ(registrations.size(), 2u);
    EXPECT_EQ(registrations[0].serviceName, appName);
    EXPECT_EQ(registrations[0].token, "token-1");
    EXPECT_EQ(registrations[0].endpoint, first);
    EXPECT_EQ(registrations[0].description, "Talvenor");
    EXPECT_EQ(registrations[1].endpoint, second);
}

TEST_F(PushDistributorTest, RefusesRegistrationsWithABadNameOrToken)
{
    // ":1.42" has the form of a unique name, which the bus gives to a connection, so it is no
    // well-known name. The tokens of 101 and 100 bytes stand on either side of the limit.
    static const struct {
        const char* serviceName;
        std::string token;
        const char* result;
        const char* reason;
    } cases[] = {
        {"not a name", "t", "REGISTRATION_FAILED", "not a D-Bus well-known name"},
        {":1.42", "t", "REGISTRATION_FAILED", "not a D-Bus well-known name"},
        {"", "t", "REGISTRATION_FAILED", "not a D-Bus well-known name"},
        {appName, "", "REGISTRATION_FAILED", "empty"},
        {appName, std::string(101, 'x'), "REGISTRATION_FAILED", "longer than 100 bytes"},
        // The longest token allowed, last, so the one NewEndpoint it brings shows that none came before.
        {appName, std::string(100, 'y'), "REGISTRATION_SUCCEEDED", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.serviceName) + " / " + std::to_string(c.token.size()) + " bytes");
        const auto [result, reason] = registerApp(c.serviceName, c.token);
        EXPECT_EQ(result, c.result);
        // An empty reason needs a check of its own, because find with an empty string succeeds on
        // any text.
        if (*c.reason == '\0') {
            EXPECT_EQ(reason, "");
        } else {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        }
    }
    const auto endpoints = connector->waitFor("NewEndpoint", 1);
    ASSERT_EQ(endpoints.size(), 1u);
    EXPECT_EQ(endpoints[0].token, std::string(100, 'y'));
    // The refused ones must not show up in the list either.
    EXPECT_EQ(distributor->registrations().size(), 1u);
}

TEST_F(PushDistributorTest, DeliversPostedBytesAsMessagesUpTo4096)
{
    const std::string endpoint = endpointRegistered("token-1");
    ASSERT_FALSE(endpoint.empty());
    // The length is given because the text holds a NUL, where a plain C string would end. The byte
    // 0xff after it is never valid in UTF-8, so the body has to travel as bytes and not as text.
    const std::string binary("{\"title\":\"\xe5\xbc\x80\xe5\xa5\x96\"}\0\xff\x01", 20);
    // 4096 bytes pass and 4097 get a 413, both with the length announced and in chunks, where the
    // size shows only while reading. An empty body is a message too.
    static const struct {
        const char* method;
        const char* target;  // "endpoint", "unknown" or a path
        std::string body;
        long status;
        // Without a length announced, the size is known only once the body is in.
        bool chunked = false;
    } cases[] = {
        {"POST", "endpoint", binary, 201},
        {"POST", "endpoint", std::string(4096, 'a'), 201},
        {"POST", "endpoint", std::string(4096, 'a'), 201, true},
        {"POST", "endpoint", "", 201},
        {"POST", "endpoint", std::string(4097, 'b'), 413},
        {"POST", "endpoint", std::string(4097, 'b'), 413, true},
        {"POST", "endpoint", std::string(5000, 'c'), 413},
        {"POST", "unknown", "lost", 404},
        {"POST", "/elsewhere", "lost", 404},
        {"GET", "endpoint", "", 405},
        {"PUT", "endpoint", "put", 405},
    };
    // The bodies answered with 201, in the order posted: exactly what the app must have received
    // in the end.
    std::vector<std::string> delivered;
    for (const auto& c : cases) {
        // The unknown endpoint has the right form but was never given out, so its 404 is about the
        // registration and not about the shape of the path.
        const std::string target = std::string(c.target) == "endpoint" ? endpoint
                                   : std::string(c.target) == "unknown" ? address + "/push/00000000-0000-4000-8000-000000000000"
                                                                       : address + c.target;
        SCOPED_TRACE(std::string(c.method) + " " + c.target + " with " + std::to_string(c.body.size()) + " bytes" +
                     (c.chunked ? ", chunked" : ""));
        const Posted posted = send(c.method, target, c.body, c.chunked);
        // A refusal has to arrive as an HTTP answer. A connection cut off in the middle of a large
        // body would show up here.
        EXPECT_EQ(posted.failure, "");
        EXPECT_EQ(posted.status, c.status);
        if (c.status == 201)
            delivered.push_back(c.body);
    }
    // Messages reach the app in the order they were posted, so once this one is in, every earlier one is.
    ASSERT_EQ(send("POST", endpoint, "last").status, 201);
    delivered.push_back("last");

    const auto messages = connector->waitFor("Message", delivered.size());
    // An exact count: a refused body that was delivered after all would make one too many.
    ASSERT_EQ(messages.size(), delivered.size());
    std::set<std::string> ids;
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].token, "token-1");
        // Compared whole, and printed only by size: the bodies run to kilobytes.
        EXPECT_TRUE(messages[i].text == delivered[i]) << "message " << i << " has " << messages[i].text.size()
                                                      << " bytes, not the " << delivered[i].size() << " posted";
        EXPECT_FALSE(messages[i].messageId.empty());
        ids.insert(messages[i].messageId);
    }
    // A set drops duplicates, so equal sizes mean that the ids differ, even for the two messages
    // with the same 4096 bytes.
    EXPECT_EQ(ids.size(), messages.size());
}

TEST_F(PushDistributorTest, UnregisteringForgetsTheTokenAndConfirmsWithAnEmptyToken)
{
    const std::string endpoint = endpointRegistered("token-1");
    // A second token shows that unregistering takes away the one named and leaves the app's other
    // registration in place.
    const std::string kept = endpointRegistered("token-2");

    // The method's own answer says only that the call succeeded. The confirmation follows as a
    // separate Unregistered call to the app.
    ASSERT_TRUE(call(connector->connection(), "org.unifiedpush.Distributor1", "Unregister", g_variant_new("(s)", "token-1")).value);
    auto confirmations = connector->waitFor("Unregistered", 1);
    ASSERT_EQ(confirmations.size(), 1u);
    EXPECT_EQ(confirmations[0].token, "");
    EXPECT_EQ(send("POST", endpoint, "late").status, 404);
    EXPECT_EQ(send("POST", kept, "still here").status, 201);
    ASSERT_EQ(distributor->registrations().size(), 1u);
    EXPECT_EQ(distributor->registrations()[0].token, "token-2");

    // A token it never knew is confirmed too, to the caller.
    ASSERT_TRUE(call(connector->connection(), "org.unifiedpush.Distributor1", "Unregister", g_variant_new("(s)", "never")).value);
    // Two in all: the confirmation from before and the one for the unknown token.
    EXPECT_EQ(connector->waitFor("Unregistered", 2).size(), 2u);
    EXPECT_EQ(distributor->registrations().size(), 1u);
}

TEST_F(PushDistributorTest, ToolsAskForTheLatestEndpointAndTheRegistrations)
{
    // Before any registration the answer is a named error and not an empty endpoint, so a tool can
    // tell the cause.
    EXPECT_EQ(endpointFor(appName).errorName, "org.talvenor.PushService1.Error.NotRegistered");
    const std::string first = endpointRegistered("token-1");
    const std::string latest = endpointRegistered("token-2");
    EXPECT_EQ(stringIn(endpointFor(appName)), latest);
    EXPECT_EQ(distributor->endpointFor(appName), latest);
    // Registering an older token again makes it the latest.
    EXPECT_EQ(endpointRegistered("token-1"), first);
    EXPECT_EQ(stringIn(endpointFor(appName)), first);
    EXPECT_EQ(endpointFor("org.talvenor.Other").errorName, "org.talvenor.PushService1.Error.NotRegistered");
    // The direct call says the same with an empty optional.
    EXPECT_EQ(distributor->endpointFor("org.talvenor.Other"), std::nullopt);

    const Reply listed = call(tool.get(), "org.talvenor.PushService1", "Registrations", nullptr);
    ASSERT_TRUE(listed.value) << listed.errorName;
    GVariantIter* each = nullptr;
    // The iterator belongs to this function and is freed below, after the rows are read.
    g_variant_get(listed.value.get(), "(a(sss))", &each);
    std::vector<std::vector<std::string>> rows;
    const char *serviceName, *token, *endpoint;
    // The strings are borrowed from listed, so they are copied into rows while it is alive.
    while (g_variant_iter_next(each, "(&s&s&s)", &serviceName, &token, &endpoint))
        rows.push_back({serviceName, token, endpoint});
    g_variant_iter_free(each);
    // token-1 registered first but comes last, because registering it again moved it to the end.
    // The latest endpoint is the one in the last row.
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{appName, "token-2", latest}, {appName, "token-1", first}}));
}

TEST_F(PushDistributorTest, RegistrationsOutliveTheAppsBusName)
{
    const std::string endpoint = endpointRegistered("token-1");
    bool vanished = false;
    // Watches from the tool's connection, since the app's own is about to close. The handler sets
    // vanished through a pointer, so the watch must end before that variable does.
    const guint watch = g_bus_watch_name_on_connection(
        tool.get(), appName, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
        [](GDBusConnection*, const char*, gpointer data) { *static_cast<bool*>(data) = true; }, &vanished, nullptr);
    connector.reset();
    // Waits until the bus has reported the name gone, so the next push certainly meets an absent
    // app.
    EXPECT_TRUE(waitUntil([&] { return vanished; }));
    g_bus_unwatch_name(watch);

    // The app is gone (and cannot be started here), yet its endpoint still takes pushes; once it is
    // back, they reach it.
    EXPECT_EQ(send("POST", endpoint, "while away").status, 201);
    ASSERT_EQ(distributor->registrations().size(), 1u);
    // A new connection takes the same name without registering again, so the endpoint from before
    // has to lead to it.
    connector = std::make_unique<FakeConnector>(bus);
    ASSERT_TRUE(connector->ownsName());
    EXPECT_EQ(send("POST", endpoint, "back").status, 201);
    const auto messages = connector->waitFor("Message", 1);
    ASSERT_EQ(messages.size(), 1u);
    // The first and only message is "back": the push sent meanwhile was answered with 201 but is
    // not kept for later.
    EXPECT_EQ(messages[0].text, "back");
}

TEST_F(PushDistributorTest, SecondDistributorOnTheBusIsRefused)
{
    // The fixture's distributor already holds the bus name, so this one has to fail and say why.
    auto second = PushDistributor::create();
    const auto started = second->startOnBusAt(bus.address());
    ASSERT_FALSE(started.ok());
    EXPECT_NE(started.error().find("taken"), std::string::npos) << started.error();
    EXPECT_FALSE(second->isRunning());
    // No bus listens at this path, so the start fails on connecting and not on the name.
    EXPECT_FALSE(second->startOnBusAt("unix:path=/nonexistent/bus").ok());
    // The first one is untouched.
    EXPECT_FALSE(endpointRegistered("token-1").empty());
}

TEST_F(PushDistributorTest, PushCommandPostsAFileOrSaysWhyNot)
{
    kit::testing::TemporaryDirectory files;
    const std::string payload = R"({"aps":{"alert":"开奖了"}})";
    files.write(files / "push.json", payload);
    // One byte over the limit of 4096.
    files.write(files / "large.json", std::string(4097, ' '));
    files.write(files / "Info.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>org.talvenor.Test</string></dict></plist>)");
    files.write(files / "Bare.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict></dict></plist>)");
    ASSERT_FALSE(endpointRegistered("token-1").empty());
    // The default app when the Info.plist names none; it is not running, which the distributor does not mind.
    ASSERT_EQ(registerApp("org.talvenor.Lobby", "lobby-token").first, "REGISTRATION_SUCCEEDED");

    const std::string json = (files / "push.json").string();
    // Covers both ways of naming the app, by --app and by the Info.plist, and then the failures.
    // delivered says whether the connector should receive the payload; the lobby's push is
    // accepted, but nobody here owns that name.
    const struct {
        std::vector<std::string> arguments;
        const char* info;  // the Info.plist in files, or none
        int status;
        const char* says;
        bool delivered;
    } cases[] = {
        {{"push", "--app", appName, json}, nullptr, 0, "HTTP 201", true},
        {{"push", json}, "Info.plist", 0, "HTTP 201", true},
        {{"push", json}, "Bare.plist", 0, "org.talvenor.Lobby", false},
        {{"push", "--app", "org.talvenor.Other", json}, nullptr, 1, "has not registered", false},
        {{"push", "--app", appName, (files / "missing.json").string()}, nullptr, 1, "cannot read", false},
        {{"push", "--app", appName, (files / "large.json").string()}, nullptr, 1, "at most 4096", false},
    };
    size_t delivered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back() + (c.info ? std::string(" with ") + c.info : ""));
        // The program finds the private bus through this variable, and with it the distributor in
        // this process.
        std::map<std::string, std::string> environment = {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}};
        if (c.info)
            environment["TALVENOR_INFO_PLIST"] = (files / c.info).string();
        const Finished finished = talvenor(c.arguments, environment);
        EXPECT_EQ(finished.status, c.status) << finished.err;
        // Searches both streams together, so the test does not depend on which one a line was
        // printed to.
        EXPECT_NE((finished.out + finished.err).find(c.says), std::string::npos) << finished.out << finished.err;
        if (c.delivered) {
            // The connector keeps its calls across the cases, so the number to wait for is the
            // running total: 1 after the first delivery, 2 after the second.
            const auto messages = connector->waitFor("Message", ++delivered);
            ASSERT_EQ(messages.size(), delivered);
            EXPECT_EQ(messages.back().text, payload);
        }
    }

    // Gives up the bus name while the bus goes on, so the command reaches the bus but finds no one
    // to ask.
    distributor->stop();
    const Finished alone = talvenor({"push", "--app", appName, json}, {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    EXPECT_EQ(alone.status, 1);
    EXPECT_NE(alone.err.find("no push distributor"), std::string::npos) << alone.err;
}

TEST_F(PushDistributorTest, PushServiceCommandServesUntilTerminatedAndFailsWhenItCannot)
{
    static const struct {
        const char* busAddress;  // nullptr: the test's bus, where this process holds the name
        const char* says;
    } failures[] = {
        {nullptr, "is taken"},
        {"unix:path=/nonexistent/bus", "no session bus"},
    };
    for (const auto& f : failures) {
        // Both runs must end by themselves with status 1. A service that kept running would be
        // killed by the helper and give -1.
        const Finished finished =
            talvenor({"push-service"}, {{"DBUS_SESSION_BUS_ADDRESS", f.busAddress ? f.busAddress : bus.address()}});
        EXPECT_EQ(finished.status, 1);
        EXPECT_NE(finished.err.find(f.says), std::string::npos) << finished.err;
    }

    // The program's own distributor, with this process's connector registering and the push command
    // posting to it.
    distributor->stop();
    // Started by hand, since talvenor() waits for the program to end and this one must keep
    // running. Its standard error is discarded, so just the standard output needs reading.
    auto starter = launcher(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    g_subprocess_launcher_setenv(starter.get(), "DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), TRUE);
    const auto service = kit::GRef<GSubprocess>::adopt(
        g_subprocess_launcher_spawn(starter.get(), nullptr, TALVENOR_BINARY, "push-service", nullptr));
    ASSERT_TRUE(service);
    const auto lines
        = kit::GRef<GDataInputStream>::adopt(g_data_input_stream_new(g_subprocess_get_stdout_pipe(service.get())));
    // Blocking reads will do here, because this process's distributor is stopped and the service
    // prints these lines without an answer from this loop. They also hold the test back until the
    // service is up.
    kit::Unique<char, g_free> named(g_data_input_stream_read_line(lines.get(), nullptr, nullptr, nullptr));
    kit::Unique<char, g_free> listening(g_data_input_stream_read_line(lines.get(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(named && listening);
    EXPECT_EQ(std::string(named.get()), std::string("bus name  ") + PushDistributor::busName);
    EXPECT_TRUE(std::regex_match(listening.get(), std::regex(R"(address   http://127\.0\.0\.1:[1-9][0-9]*)"))) << listening.get();

    // The helper calls the distributor by its bus name, which the child now owns, so this
    // registers with the child.
    const std::string endpoint = endpointRegistered("token-1");
    // "address   " is ten characters, so substr(10) leaves the address. The endpoint must lie
    // under it, which shows that the child gave it out.
    EXPECT_TRUE(endpoint.starts_with(std::string(listening.get()).substr(10) + "/push/")) << endpoint;
    kit::testing::TemporaryDirectory files;
    files.write(files / "push.json", "{}");
    // Three processes take part: the command asks the service for the endpoint and posts to it,
    // and the service calls the connector here.
    const Finished pushed =
        talvenor({"push", "--app", appName, (files / "push.json").string()}, {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    EXPECT_EQ(pushed.status, 0) << pushed.err;
    const auto messages = connector->waitFor("Message", 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "{}");

    g_subprocess_send_signal(service.get(), SIGTERM);
    // Waits for the end without running the loop, which the service does not need in order to
    // stop.
    ASSERT_TRUE(g_subprocess_wait(service.get(), nullptr, nullptr));
    // SIGTERM has to lead to an orderly exit with status 0. A process killed by the signal itself
    // would not count as exited.
    EXPECT_TRUE(g_subprocess_get_if_exited(service.get()));
    EXPECT_EQ(g_subprocess_get_exit_status(service.get()), 0);
}
