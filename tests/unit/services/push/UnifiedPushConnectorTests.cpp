/*
 * Drives a UnifiedPushConnector over a private D-Bus, from both directions: it registers with
 * distributors, and distributors call its object. Every test starts with a new bus, an app
 * connection and a connector whose callbacks record what reaches the app; the log shows why
 * something did not. Bus traffic is asynchronous, so a step that depends on an earlier one first
 * waits for its effect or its log line. Two conditions are tested apart: the caller must be the
 * distributor registered with, and the token must be the app's.
 */
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <string>
#include <vector>

#include "demo/PushDistributor.h"
#include "platform/services/push/UnifiedPushConnector.h"
#include "tests/unit/support/LogLines.h"
#include "tests/unit/support/PrivateBus.h"
#include "tests/unit/support/WaitUntil.h"

// The app's side of UnifiedPush against the development distributor, and against calls a distributor
// should not make, on a bus of the test's own.
namespace {

using kit::testing::Connection;
using kit::testing::PrivateBus;
using kit::testing::waitUntil;

constexpr const char* appName = "org.talvenor.ConnectorTest";
constexpr const char* token = "token-1";

class UnifiedPushConnectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running, so tests may use the connector
        // without checking it.
        ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
        app = bus.connectAs(appName);
        connector = kit::UnifiedPushConnector::create(
            app.get(), appName, token,
            {[this](const std::string& endpoint) { endpoints.push_back(endpoint); },
             [this](const std::string& bytes) { messages.push_back(bytes); }, [this] { ++unregistered; }});
        ASSERT_TRUE(connector);
    }

    // Calls the app's connector as a distributor would, and waits until the app has handled it: the
    // D-Bus error's name it answered with, empty for none.
    std::string callConnector(GDBusConnection* from, const char* method, GVariant* parameters)
    {
        // The callback fills this in through its user data pointer. The flag is needed because an
        // empty error alone could mean either success or a reply still to come.
        struct Answer {
            bool answered = false;
            std::string error;
        } answer;
        // The call goes to the app's bus name and takes over the floating parameters, so callers
        // build new ones for each call. It is made asynchronously because handlers registered
        // through GDBus are run by a main loop, which a blocking call on the same thread would
        // hold up.
        g_dbus_connection_call(from, appName, kit::UnifiedPushConnector::objectPath, "org.unifiedpush.Connector1", method,
                               parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr,
                               +[](GObject* source, GAsyncResult* result, gpointer data) {
                                   auto* answer = static_cast<Answer*>(data);
                                   GError* error = nullptr;
                                   // Exactly one of reply and error is set afterwards, and
                                   // whichever it is has to be freed here.
                                   GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                                   if (reply)
                                       g_variant_unref(reply);
                                   if (error) {
                                       // Only an error sent by the other side has a D-Bus name. A
                                       // local one, such as the 10 second timeout, gives null, and
                                       // its message is returned instead, so it is never mistaken
                                       // for success.
                                       kit::Unique<char, g_free> name(g_dbus_error_get_remote_error(error));
                                       answer->error = name ? name.get() : error->message;
                                       g_error_free(error);
                                   }
                                   answer->answered = true;
                               },
                               &answer);
        EXPECT_TRUE(waitUntil([&] { return answer.answered; }));
        return answer.error;
    }

    // A distributor of the test's own under `name`, answering every registration with `outcome`; the
    // connector registers with it once asked to.
    Connection distributorAnswering(const char* name, const char* outcome, GBusNameOwnerFlags flags = G_BUS_NAME_OWNER_FLAGS_NONE)
    {
        // Each distributor gets a connection of its own, so two can compete for one name and still
        // be told apart by their unique names.
        auto distributor = bus.connect();
        // Parsed on the first call and kept for the life of the process, as later distributors
        // register with the same description.
        static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(R"(<node><interface name="org.unifiedpush.Distributor1">
          <method name="Register"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
            <arg type="s" direction="out"/><arg type="s" direction="out"/></method></interface></node>)", nullptr);
        static const GDBusInterfaceVTable vtable = {
            +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, GDBusMethodInvocation* invocation,
                gpointer data) {
                // The arguments of Register are not looked at. The reply is the outcome and the
                // fixed text "full", which is why the refusal is logged as "REGISTRATION_FAILED
                // full".
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(ss)", static_cast<const char*>(data), "full"));
            },
            nullptr, nullptr, {}};
        // The object is registered before the name is requested, so a connector that reacts to the
        // name finds something to call. The outcome is kept as a bare pointer and read at each
        // Register, so it must outlive the connection, as a string literal does.
        g_dbus_connection_register_object(distributor.get(), "/org/unifiedpush/Distributor", node->interfaces[0], &vtable,
                                          const_cast<char*>(outcome), nullptr, nullptr);
        // Returns before the bus has granted the name; tests wait for the connector's log line
        // instead of relying on it at once.
        g_bus_own_name_on_connection(distributor.get(), name, flags, nullptr, nullptr, nullptr, nullptr);
        return distributor;
    }

    static const char* uniqueName(const Connection& connection) { return g_dbus_connection_get_unique_name(connection.get()); }

    // Members are destroyed from the last to the first, so the connector goes before its
    // connection, and the connection before the bus. Keep that order when adding members.
    PrivateBus bus;
    Connection app;
    std::unique_ptr<kit::UnifiedPushConnector> connector;
    std::vector<std::string> endpoints;
    std::vector<std::string> messages;
    int unregistered = 0;
    kit::testing::LogLines log;
};

}  // namespace

TEST_F(UnifiedPushConnectorTest, RegistersWithTheDistributorAndRegistersAgainWhenADistributorComesBack)
{
    auto distributor = PushDistributor::create();
    ASSERT_TRUE(distributor->startOnBusAt(bus.address()).ok());
    connector->registerApp("Talvenor");
    ASSERT_TRUE(waitUntil([&] { return endpoints.size() == 1; })) << "no endpoint";
    EXPECT_EQ(endpoints[0], distributor->endpointFor(appName));
    EXPECT_EQ(connector->distributor(), PushDistributor::busName);

    // Gone: the app waits. Back (a new one): the app registers again by itself.
    distributor->stop();
    // The loss has to be noticed before the next distributor starts, or the test would not show a
    // return after an absence.
    ASSERT_TRUE(waitUntil([&] { return !connector->distributor(); }));
    EXPECT_TRUE(log.any("left the bus"));
    auto next = PushDistributor::create();
    ASSERT_TRUE(next->startOnBusAt(bus.address()).ok());
    // registerApp is not called again, so the second endpoint can only come from the connector's
    // own new registration.
    ASSERT_TRUE(waitUntil([&] { return endpoints.size() == 2; })) << "no registration with the distributor that came back";
    EXPECT_EQ(endpoints[1], next->endpointFor(appName));
}

TEST_F(UnifiedPushConnectorTest, WithoutADistributorItWaitsAndARefusalIsLogged)
{
    connector->registerApp("Talvenor");
    // Waiting for this line makes sure that registerApp found no distributor. The refusing one
    // appears only later and is still asked, without another registerApp.
    ASSERT_TRUE(waitUntil([&] { return log.any("no UnifiedPush distributor on the session bus"); }));

    // A distributor that answers with a refusal.
    auto refusing = distributorAnswering("org.unifiedpush.Distributor.refusing", "REGISTRATION_FAILED");
    EXPECT_TRUE(waitUntil([&] { return log.any("refused the registration: REGISTRATION_FAILED full"); }));
    EXPECT_TRUE(endpoints.empty());
}

TEST_F(UnifiedPushConnectorTest, CallsForAnotherTokenOversizedMessagesAndBadEndpointsAreIgnored)
{
    auto distributor = distributorAnswering("org.unifiedpush.Distributor.test", "REGISTRATION_SUCCEEDED");
    connector->registerApp("Talvenor");
    // Registration must be complete first: until then every call would be denied because of its
    // caller, and the checks on token, size and address would not be reached.
    ASSERT_TRUE(waitUntil([&] { return log.any("registered with org.unifiedpush.Distributor.test"); }));
    const std::string big(5000, 'x');
    const struct {
        const char* method;
        // A function and not a ready GVariant, because the call consumes what it is given. Only
        // the oversized case uses the argument.
        GVariant* (*parameters)(const std::string&);
        const char* logged;
    } ignored[] = {
        {"Message", [](const std::string&) { return g_variant_new("(s@ays)", "other", g_variant_new_bytestring("{}"), ""); },
         "Message for a token that is not this app's"},
        {"Message",
         [](const std::string& bytes) {
             // Built from pointer and length, so the array holds exactly these bytes;
             // g_variant_new_bytestring would stop at a NUL and add one of its own.
             return g_variant_new("(s@ays)", token,
                                  g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1), "");
         },
         "a message of 5000 bytes is over the limit"},
        {"NewEndpoint", [](const std::string&) { return g_variant_new("(ss)", "other", "http://127.0.0.1:1/x"); },
         "NewEndpoint for a token that is not this app's"},
        {"NewEndpoint", [](const std::string&) { return g_variant_new("(ss)", token, "not_an_url"); }, "no http or https address"},
        {"Unregistered", [](const std::string&) { return g_variant_new("(s)", "other"); },
         "Unregistered for a token that is not this app's"},
    };
    for (const auto& c : ignored) {
        // Drops the lines of earlier cases, so a match below belongs to this call. Two cases
        // differ only in method name and would otherwise be easy to confuse.
        log.take();
        callConnector(distributor.get(), c.method, c.parameters(big));
        EXPECT_TRUE(log.any(c.logged)) << c.logged;
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(endpoints.empty());
    EXPECT_EQ(unregistered, 0);

    // The app's own token goes through, bytes as they are.
    const std::string bytes("{\"a\":\"\xE5\xBC\x80\"}\0x", 13);
    callConnector(distributor.get(), "Message",
                  g_variant_new("(s@ays)", token, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1), "m1"));
    callConnector(distributor.get(), "Unregistered", g_variant_new("(s)", ""));  // a confirmation: nothing to do
    callConnector(distributor.get(), "Unregistered", g_variant_new("(s)", token));
    EXPECT_EQ(messages, std::vector<std::string>{bytes});
    // One and not two: the call with the empty token did not count.
    EXPECT_EQ(unregistered, 1);
}

TEST_F(UnifiedPushConnectorTest, OnlyTheDistributorRegisteredWithMayCallAndItsNameIsFollowedToANewOwner)
{
    // Another connection that learned the token, before and after the app registered.
    auto stranger = bus.connect();
    // Both helpers carry the app's real token, so a denial can only be due to who is calling. They
    // are functions because each call needs a new GVariant.
    const auto message = [] { return g_variant_new("(s@ays)", token, g_variant_new_bytestring("{\"from\": 1}"), "m1"); };
    const auto endpoint = [] { return g_variant_new("(ss)", token, "http://127.0.0.1:1/stolen"); };
    constexpr const char* denied = "org.freedesktop.DBus.Error.AccessDenied";
    EXPECT_EQ(callConnector(stranger.get(), "Message", message()), denied) << "no distributor yet";

    constexpr const char* name = "org.unifiedpush.Distributor.test";
    // The first owner must allow replacement, or the bus would not hand the name to the second
    // one, which asks for it with the REPLACE flag.
    auto first = distributorAnswering(name, "REGISTRATION_SUCCEEDED", G_BUS_NAME_OWNER_FLAGS_ALLOW_REPLACEMENT);
    connector->registerApp("Talvenor");
    ASSERT_TRUE(waitUntil([&] { return log.any("registered with " + std::string(name)); }));
    // Clears the first registration's line, so that the count of 1 further down can only mean the
    // registration with the second owner.
    log.take();
    EXPECT_EQ(callConnector(stranger.get(), "Message", message()), denied);
    EXPECT_EQ(callConnector(stranger.get(), "NewEndpoint", endpoint()), denied);
    EXPECT_EQ(log.count("which is not the distributor the app registered with; refused"), 2u) << "one line a call";
    // The caller is logged by its unique name, which the bus assigns, as the stranger owns no
    // other.
    EXPECT_TRUE(log.any(std::string("Message from ") + uniqueName(stranger)));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(endpoints.empty());
    EXPECT_EQ(callConnector(first.get(), "Message", message()), "");
    EXPECT_EQ(messages.size(), 1u);

    // The name passes to another connection: the app registers with it and takes calls from it alone.
    auto second = distributorAnswering(name, "REGISTRATION_SUCCEEDED", G_BUS_NAME_OWNER_FLAGS_REPLACE);
    ASSERT_TRUE(waitUntil([&] { return log.any("changed hands"); }));
    // Losing the old owner is not enough: calls from the new one are accepted once the connector
    // has registered with it, so the test waits for that too.
    ASSERT_TRUE(waitUntil([&] { return log.count("registered with " + std::string(name)) == 1; }));
    // The first connection is still on the bus and still knows the token, but it no longer owns
    // the name, so it is treated like the stranger.
    EXPECT_EQ(callConnector(first.get(), "NewEndpoint", endpoint()), denied);
    EXPECT_EQ(callConnector(second.get(), "NewEndpoint", g_variant_new("(ss)", token, "http://127.0.0.1:2/push")), "");
    // A single entry shows that none of the denied NewEndpoint calls, from the stranger or from
    // the former owner, reached the app.
    EXPECT_EQ(endpoints, std::vector<std::string>{"http://127.0.0.1:2/push"});
}
