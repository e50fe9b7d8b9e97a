/*
 * Passes HTTP pushes on to apps over D-Bus. An app registers a token on the bus and is told its
 * endpoint, a local URL ending in a random id; the body of a POST to that URL goes to the app as a
 * Message call. The bus callbacks and the HTTP handler serve share one State, whose entries tie
 * service name, token and id together. startOn brings up the listener, then the exported objects,
 * then the bus name, and fills in State's bus, server and address only when all of them have
 * worked; stop takes everything down and forgets the registrations.
 */
#include "demo/PushDistributor.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/foundation/GRef.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Unique.h"

namespace {

constexpr const char* distributorInterface = "org.unifiedpush.Distributor1";
constexpr const char* serviceInterface = "org.talvenor.PushService1";
constexpr const char* notRegisteredError = "org.talvenor.PushService1.Error.NotRegistered";
constexpr const char* connectorPath = "/org/unifiedpush/Connector";
constexpr const char* connectorInterface = "org.unifiedpush.Connector1";
constexpr const char* pushPrefix = "/push/";

// startOn looks both interfaces up here by name, so the names must match distributorInterface and
// serviceInterface. methodCalled reads arguments by their position in this text and tells the
// methods apart by elimination, so a method or argument added here needs a change there too.
constexpr const char* introspection = R"xml(<node>
  <interface name="org.unifiedpush.Distributor1">
    <method name="Register">
      <arg name="serviceName" type="s" direction="in"/>
      <arg name="token" type="s" direction="in"/>
      <arg name="description" type="s" direction="in"/>
      <arg name="result" type="s" direction="out"/>
      <arg name="reason" type="s" direction="out"/>
    </method>
    <method name="Unregister">
      <arg name="token" type="s" direction="in"/>
    </method>
  </interface>
  <interface name="org.talvenor.PushService1">
    <method name="EndpointFor">
      <arg name="serviceName" type="s" direction="in"/>
      <arg name="endpoint" type="s" direction="out"/>
    </method>
    <method name="Registrations">
      <arg name="registrations" type="a(sss)" direction="out"/>
    </method>
  </interface>
</node>)xml";

// The message bus's RequestName flag "do not queue" and its answer "primary owner".
constexpr guint32 doNotQueue = 4;
constexpr guint32 primaryOwner = 1;

// Parsed on the first call and kept for the life of the process, because the interface
// descriptions that startOn looks up are borrowed from this node.
GDBusNodeInfo* interfaces()
{
    static GDBusNodeInfo* const parsed = g_dbus_node_info_new_for_xml(introspection, nullptr);
    return parsed;
}

// One registration and the random id its endpoint ends with.
struct Entry {
    PushDistributor::Registration registration;
    std::string id;
};

std::string randomId()
{
    // GLib allocates the string, so it is held for g_free while the return value copies it.
    kit::Unique<char, g_free> id(g_uuid_string_random());
    return id.get();
}

}  // namespace

// The bus and HTTP callbacks hold this as a raw pointer, so it must outlive the exported objects
// and the server; the destructor runs stop, which removes both first. The bus, server and address
// are set together at the end of a successful start, and a server being set is what counts as
// running.
struct PushDistributor::State {
    kit::GRef<GDBusConnection> bus;
    // GDBus's registration ids for the two exported interfaces; 0 means not exported.
    guint distributorObject = 0;
    guint serviceObject = 0;
    kit::GRef<SoupServer> server;
    std::string address;
    // The one registered last at the end.
    std::vector<Entry> entries;

    // A token occurs at most once in entries, since registerApp erases the old entry before it
    // adds the new one, so the first match is the only one.
    std::vector<Entry>::iterator withToken(const std::string& token)
    {
        return std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.registration.token == token; });
    }

    // Searches from the back, so the newest registration wins: after an app registers "t1" and
    // then "t2", this finds "t2", and "t1" again once "t2" is unregistered. The pointer is into
    // entries and is good only until that vector next changes.
    const Entry* latestFor(const std::string& serviceName) const
    {
        const auto latest = std::find_if(entries.rbegin(), entries.rend(),
                                         [&](const Entry& e) { return e.registration.serviceName == serviceName; });
        return latest != entries.rend() ? &*latest : nullptr;
    }

    // Calls one of Connector1's methods on the app and goes on at once: the app may be started for it
    // (D-Bus activation), and without a callback GDBus expects no answer.
    void callApp(const std::string& serviceName, const char* method, GVariant* parameters) const
    {
        // The call takes over a floating parameters value, so callers pass a fresh g_variant_new
        // result and do not free it.
        g_dbus_connection_call(bus.get(), serviceName.c_str(), connectorPath, connectorInterface, method, parameters,
                               nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    }
};

namespace {

// Why a registration is refused; empty when it is not.
std::string refusalOf(const std::string& serviceName, const std::string& token)
{
    // g_dbus_is_name also accepts unique connection names such as ":1.42". Those are refused
    // separately: they end with the connection, and the bus cannot start an app by one.
    if (!g_dbus_is_name(serviceName.c_str()) || serviceName.starts_with(':'))
        return "\"" + serviceName + "\" is not a D-Bus well-known name";
    if (token.empty())
        return "the token is empty";
    // Counted in bytes, not characters; a token of exactly the maximum length is accepted.
    if (token.size() > PushDistributor::maximumTokenBytes)
        return "the token is longer than " + std::to_string(PushDistributor::maximumTokenBytes) + " bytes";
    return {};
}

// Refuses with a reason, or records the app and tells it its endpoint. The invocation must be
// answered exactly once on every path, since returning a value also gives it up. A refusal is an
// ordinary reply with REGISTRATION_FAILED, not a D-Bus error, and leaves the entries as they were.
void registerApp(PushDistributor::State& state, GDBusMethodInvocation* invocation, std::string serviceName,
                 std::string token, std::string description)
{
    if (const std::string reason = refusalOf(serviceName, token); !reason.empty()) {
        kit::log::warn("push distributor: refused a registration: {}", reason);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ss)", "REGISTRATION_FAILED", reason.c_str()));
        return;
    }
    Entry entry{{serviceName, token, {}, std::move(description)}, {}};
    if (auto known = state.withToken(token); known != state.entries.end()) {
        // The app registering its token again keeps its endpoint; the token under another name is a
        // new registration, so the old endpoint no longer reaches anyone.
        if (known->registration.serviceName == serviceName) {
            // Both are copied out before the erase below, which destroys the entry that known
            // points to.
            entry.id = known->id;
            entry.registration.endpoint = known->registration.endpoint;
        }
        // Erased even when the same app registers again: the entry is added anew at the end, which
        // makes it the one latestFor finds for that app.
        state.entries.erase(known);
    }
    // Still empty for a new token and for one that has moved to another service name; both get a
    // fresh id and thus a new endpoint.
    if (entry.id.empty()) {
        entry.id = randomId();
        entry.registration.endpoint = state.address + pushPrefix + entry.id;
    }
    // Copied because entry is moved into the list before NewEndpoint is sent.
    const std::string endpoint = entry.registration.endpoint;
    // The endpoint is put together from its parts here so that its id can be masked: whoever knows
    // the whole URL can push to the app.
    kit::log::info("push distributor: {} registered token {}; its endpoint is {}{}{}", serviceName, kit::log::masked(token),
                   state.address, pushPrefix, kit::log::masked(entry.id));
    state.entries.push_back(std::move(entry));
    // The reply goes out before NewEndpoint on the same connection, so the app learns that it is
    // registered before it is given the endpoint.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ss)", "REGISTRATION_SUCCEEDED", ""));
    state.callApp(serviceName, "NewEndpoint", g_variant_new("(ss)", token.c_str(), endpoint.c_str()));
}

// The app is told with an empty token, which confirms its own request. A token the distributor does
// not know is confirmed to the caller, so an app that lost track (or a distributor that restarted)
// still hears back.
void unregisterApp(PushDistributor::State& state, GDBusMethodInvocation* invocation, const std::string& token)
{
    // The caller's unique bus name, such as ":1.42", is where the confirmation goes when the token
    // is unknown. For a known token it gives way to the registered service name, which may belong
    // to another connection of the app.
    std::string serviceName = g_dbus_method_invocation_get_sender(invocation);
    if (auto known = state.withToken(token); known != state.entries.end()) {
        // Taken before the erase, which would destroy the string.
        serviceName = known->registration.serviceName;
        state.entries.erase(known);
        kit::log::info("push distributor: {} unregistered token {}", serviceName, kit::log::masked(token));
    } else {
        kit::log::info("push distributor: {} unregistered the unknown token {}", serviceName, kit::log::masked(token));
    }
    // A null value stands for the empty result, as Unregister has no out arguments.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    state.callApp(serviceName, "Unregistered", g_variant_new("(s)", ""));
}

void endpointFor(PushDistributor::State& state, GDBusMethodInvocation* invocation, const std::string& serviceName)
{
    // Points into entries, which do not change before the reply has been built from it.
    const Entry* latest = state.latestFor(serviceName);
    if (!latest) {
        g_dbus_method_invocation_return_dbus_error(invocation, notRegisteredError,
                                                   ("no app " + serviceName + " is registered").c_str());
        return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", latest->registration.endpoint.c_str()));
}

void listRegistrations(PushDistributor::State& state, GDBusMethodInvocation* invocation)
{
    // Lists the registrations oldest first. The g_variant_new call at the end consumes the
    // builder, so it needs no clearing; with no registrations the reply is an empty array.
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sss)"));
    for (const auto& entry : state.entries) {
        const auto& r = entry.registration;
        g_variant_builder_add(&list, "(sss)", r.serviceName.c_str(), r.token.c_str(), r.endpoint.c_str());
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(sss))", &list));
}

// The child comes with a reference of its own, released on return; by then the text has been
// copied into the result.
std::string stringAt(GVariant* parameters, gsize index)
{
    kit::Unique<GVariant, g_variant_unref> child(g_variant_get_child_value(parameters, index));
    return g_variant_get_string(child.get(), nullptr);
}

// GDBus has checked the interface, the method and the arguments' types against the introspection.
void methodCalled(GDBusConnection*, const char*, const char*, const char* interface, const char* method,
                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    // The pointer startOn gave when it exported the objects; stop unregisters them before the
    // State goes away.
    auto& state = *static_cast<PushDistributor::State*>(data);
    const std::string name = method;
    if (g_strcmp0(interface, distributorInterface) == 0 && name == "Register")
        registerApp(state, invocation, stringAt(parameters, 0), stringAt(parameters, 1), stringAt(parameters, 2));
    else if (g_strcmp0(interface, distributorInterface) == 0 && name == "Unregister")
        unregisterApp(state, invocation, stringAt(parameters, 0));
    else if (name == "EndpointFor")
        endpointFor(state, invocation, stringAt(parameters, 0));
    else
        listRegistrations(state, invocation);
}

// No property getter or setter, as neither interface declares properties.
const GDBusInterfaceVTable vtable = {methodCalled, nullptr, nullptr, {}};

void answer(SoupServerMessage* message, guint status, const char* text)
{
    soup_server_message_set_status(message, status, nullptr);
    const std::string body = std::string(text) + "\n";
    // SOUP_MEMORY_COPY makes libsoup take its own copy, which it needs because body is gone when
    // this returns, before the response is written.
    soup_server_message_set_response(message, "text/plain; charset=utf-8", SOUP_MEMORY_COPY, body.data(), body.size());
}

void refuseTooLarge(SoupServerMessage* message)
{
    answer(message, SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE,
           ("A push message carries at most " + std::to_string(PushDistributor::maximumMessageBytes) + " bytes").c_str());
}

// Runs once the request's head is in: a body announced as too large is refused before it is read.
void headersArrived(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer)
{
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    // Only a body with a Content-Length can be judged this early. A chunked one announces no size
    // and passes, so serve measures again what actually arrived.
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        soup_message_headers_get_content_length(headers) > static_cast<goffset>(PushDistributor::maximumMessageBytes)) {
        kit::log::warn("push distributor: a push of {} bytes refused; at most {}", soup_message_headers_get_content_length(headers),
                       PushDistributor::maximumMessageBytes);
        refuseTooLarge(message);
    }
}

// Checks the path, then the method, then the id, then the size, and only then passes the body on.
// It handles every path on the server, so requests outside the prefix get their 404 here too.
void serve(SoupServer*, SoupServerMessage* message, const char* rawPath, GHashTable*, gpointer data)
{
    auto& state = *static_cast<PushDistributor::State*>(data);
    const std::string path = rawPath;
    const std::string method = soup_server_message_get_method(message);
    // The prefix ends in a slash, so a plain "/push" is answered 404 although it reaches the same
    // handler.
    if (!path.starts_with(pushPrefix)) {
        answer(message, SOUP_STATUS_NOT_FOUND, "No such endpoint");
        return;
    }
    if (method != "POST") {
        soup_message_headers_replace(soup_server_message_get_response_headers(message), "Allow", "POST");
        answer(message, SOUP_STATUS_METHOD_NOT_ALLOWED, "Pushes are POSTed");
        return;
    }
    // Everything after the prefix is the id: "/push/abc" gives "abc". "/push/" gives an empty id,
    // which matches no entry because every entry has a random one.
    const std::string id = path.substr(std::string_view(pushPrefix).size());
    const auto entry = std::find_if(state.entries.begin(), state.entries.end(), [&](const Entry& e) { return e.id == id; });
    if (entry == state.entries.end()) {
        kit::log::info("push distributor: a push to the unknown endpoint {}{}; answered 404", pushPrefix, kit::log::masked(id));
        answer(message, SOUP_STATUS_NOT_FOUND, "No such endpoint");
        return;
    }
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    // Catches bodies that came without a Content-Length; exactly the maximum is still accepted.
    if (body->length > static_cast<goffset>(PushDistributor::maximumMessageBytes)) {
        kit::log::warn("push distributor: a push of {} bytes refused; at most {}", body->length, PushDistributor::maximumMessageBytes);
        refuseTooLarge(message);
        return;
    }
    kit::Unique<GBytes, g_bytes_unref> bytes(soup_message_body_flatten(body));
    const std::string messageId = randomId();
    const auto& r = entry->registration;
    kit::log::info("push distributor: {} bytes for {} (token {}), message {}", g_bytes_get_size(bytes.get()), r.serviceName,
                   kit::log::masked(r.token), messageId);
    // The "@ay" takes a ready-made value, so the body travels as raw bytes, zeros included. TRUE
    // skips validation, which has nothing to check since any byte sequence is a valid "ay". The
    // variant keeps its own reference to the bytes, so releasing them on return does not cut the
    // message short.
    state.callApp(r.serviceName, "Message",
                  g_variant_new("(s@ays)", r.token.c_str(),
                                g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes.get(), TRUE), messageId.c_str()));
    // Like a push server, the distributor answers once it has taken the message, not once the app has.
    answer(message, SOUP_STATUS_CREATED, "Delivered");
}

// Asks the bus for the name and waits for the answer. Any outcome but primary owner is a failure:
// with doNotQueue set, the bus does not line this connection up behind another owner.
kit::Status requestName(GDBusConnection* bus)
{
    GError* failure = nullptr;
    kit::Unique<GVariant, g_variant_unref> reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", PushDistributor::busName, doNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, &failure));
    if (!reply) {
        kit::Unique<GError, g_error_free> held(failure);
        return kit::Status::failure(std::string("cannot ask the bus for ") + PushDistributor::busName + ": " + held->message);
    }
    guint32 outcome = 0;
    g_variant_get(reply.get(), "(u)", &outcome);
    if (outcome != primaryOwner)
        return kit::Status::failure(std::string("the bus name ") + PushDistributor::busName +
                                    " is taken: another distributor is running");
    return kit::Done{};
}

}  // namespace

std::shared_ptr<PushDistributor> PushDistributor::create()
{
    return std::shared_ptr<PushDistributor>(new PushDistributor());
}

PushDistributor::PushDistributor() : state_(std::make_unique<State>()) {}

// Stops first, so that no callback is left holding a pointer to the State about to be freed.
PushDistributor::~PushDistributor()
{
    stop();
}

kit::Result<std::string> PushDistributor::start(int port)
{
    // Checked before connecting, so a running distributor answers its address without opening the
    // bus again; the port passed is then ignored.
    if (isRunning())
        return state_->address;
    GError* failure = nullptr;
    const auto bus = kit::GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure));
    if (!bus) {
        kit::Unique<GError, g_error_free> held(failure);
        return kit::Result<std::string>::failure(std::string("no session bus: ") + held->message);
    }
    return startOn(bus.get(), port);
}

kit::Result<std::string> PushDistributor::startOnBusAt(const std::string& busAddress, int port)
{
    if (isRunning())
        return state_->address;
    GError* failure = nullptr;
    // Opens a connection of its own to the given bus instead of the shared session one. The first
    // flag makes this side the client in the authentication, the second makes GDBus introduce
    // itself to the bus and get a unique name, without which it could not own one.
    const auto bus = kit::GRef<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        busAddress.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &failure));
    if (!bus) {
        kit::Unique<GError, g_error_free> held(failure);
        return kit::Result<std::string>::failure("cannot connect to the bus at " + busAddress + ": " + held->message);
    }
    return startOn(bus.get(), port);
}

// Works on a local server until everything has succeeded, so a failure leaves isRunning false and
// start can be tried again. Each failure after the listener is up disconnects it.
kit::Result<std::string> PushDistributor::startOn(GDBusConnection* bus, int port)
{
    using Failure = kit::Result<std::string>;
    if (isRunning())
        return state_->address;
    // Checked before the cast to an unsigned type below, where -1 would turn into a huge number.
    if (port < 0 || port > 65535)
        return Failure::failure("the push distributor's port must be 0 to 65535, not " + std::to_string(port));

    auto server = kit::GRef<SoupServer>::adopt(
        static_cast<SoupServer*>(soup_server_new("server-header", "Talvenor-push ", nullptr)));
    // An early handler for a path needs the ordinary one for the same path beside it.
    soup_server_add_early_handler(server.get(), "/push", headersArrived, nullptr, nullptr);
    soup_server_add_handler(server.get(), "/push", serve, state_.get(), nullptr);
    soup_server_add_handler(server.get(), nullptr, serve, state_.get(), nullptr);
    GError* failure = nullptr;
    if (!soup_server_listen_local(server.get(), static_cast<guint>(port), SOUP_SERVER_LISTEN_IPV4_ONLY, &failure)) {
        kit::Unique<GError, g_error_free> held(failure);
        return Failure::failure("the push distributor cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                held->message);
    }
    // Port 0 lets the system choose, so the real port is read back from the listener. The list and
    // its URIs belong to the caller and are freed once the number is out.
    GSList* uris = soup_server_get_uris(server.get());
    const int bound = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : -1;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    if (bound <= 0) {
        soup_server_disconnect(server.get());
        return Failure::failure("the push distributor listens but its port is unknown");
    }

    // The objects are there before the name is, so whoever sees the name finds them.
    GDBusNodeInfo* node = interfaces();
    state_->distributorObject = g_dbus_connection_register_object(
        bus, objectPath, g_dbus_node_info_lookup_interface(node, distributorInterface), &vtable, state_.get(), nullptr, &failure);
    // Tried only when the first export worked, so failure holds at most one error, and a
    // serviceObject of 0 covers both cases below.
    if (state_->distributorObject)
        state_->serviceObject = g_dbus_connection_register_object(
            bus, objectPath, g_dbus_node_info_lookup_interface(node, serviceInterface), &vtable, state_.get(), nullptr, &failure);
    kit::Status named = kit::Done{};
    if (!state_->serviceObject) {
        kit::Unique<GError, g_error_free> held(failure);
        named = kit::Status::failure(std::string("cannot export ") + objectPath + ": " + held->message);
    } else {
        named = requestName(bus);
    }
    if (!named) {
        // Takes back whichever exports succeeded and zeroes their ids, so a later start begins
        // from a clean State.
        for (guint* object : {&state_->distributorObject, &state_->serviceObject})
            if (*object)
                g_dbus_connection_unregister_object(bus, std::exchange(*object, 0));
        soup_server_disconnect(server.get());
        return Failure::failure(named.error());
    }

    // Calls from the bus are dispatched by the main loop, not inside the blocking calls above, so
    // an app that registers as soon as it sees the name still finds the address set.
    state_->bus = kit::GRef<GDBusConnection>::retain(bus);
    state_->server = std::move(server);
    state_->address = "http://127.0.0.1:" + std::to_string(bound);
    kit::log::info("push distributor: {} on the bus, pushes taken at {}{}<id>", busName, state_->address, pushPrefix);
    return state_->address;
}

// Does nothing when not running, so it may be called twice and again from the destructor. Apps are
// not told that their registrations end.
void PushDistributor::stop()
{
    if (!state_->server)
        return;
    // Borrowed from state_->bus, which therefore is reset only after the last bus call.
    GDBusConnection* bus = state_->bus.get();
    g_dbus_connection_unregister_object(bus, std::exchange(state_->distributorObject, 0));
    g_dbus_connection_unregister_object(bus, std::exchange(state_->serviceObject, 0));
    // On a closed connection there is nothing to release: the bus drops a connection's names when
    // it goes. The outcome of the release is not looked at, as stopping goes on either way.
    if (!g_dbus_connection_is_closed(bus)) {
        // Waits for the bus, so a distributor started next finds the name free.
        kit::Unique<GVariant, g_variant_unref> released(g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
            g_variant_new("(s)", busName), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    }
    state_->bus.reset();
    soup_server_disconnect(state_->server.get());
    state_->server.reset();
    state_->address.clear();
    // Ids are not kept, so after a restart apps must register again and get new endpoints.
    state_->entries.clear();
}

bool PushDistributor::isRunning() const
{
    return static_cast<bool>(state_->server);
}

const std::string& PushDistributor::address() const
{
    return state_->address;
}

// Returns copies, oldest first, which stay valid when registrations change later.
std::vector<PushDistributor::Registration> PushDistributor::registrations() const
{
    std::vector<Registration> all;
    for (const auto& entry : state_->entries)
        all.push_back(entry.registration);
    return all;
}

std::optional<std::string> PushDistributor::endpointFor(const std::string& serviceName) const
{
    // The same lookup as the bus method EndpointFor, so both give the same endpoint; here an
    // unregistered app yields no value rather than an error.
    if (const Entry* latest = state_->latestFor(serviceName))
        return latest->registration.endpoint;
    return std::nullopt;
}
