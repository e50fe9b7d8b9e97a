#include "platform/services/push/UnifiedPushConnector.h"

#include <gio/gio.h>

#include <algorithm>
#include <vector>

#include "platform/foundation/GRef.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Unique.h"
#include "platform/services/push/PushPayload.h"

namespace kit {
namespace {

constexpr const char* connectorInterface = R"(<node>
  <interface name="org.unifiedpush.Connector1">
    <method name="Message">
      <arg type="s" name="token" direction="in"/>
      <arg type="ay" name="message" direction="in"/>
      <arg type="s" name="id" direction="in"/>
    </method>
    <method name="NewEndpoint">
      <arg type="s" name="token" direction="in"/>
      <arg type="s" name="endpoint" direction="in"/>
    </method>
    <method name="Unregistered">
      <arg type="s" name="token" direction="in"/>
    </method>
  </interface>
</node>)";

constexpr const char* distributorPath = "/org/unifiedpush/Distributor";
constexpr const char* distributorInterface = "org.unifiedpush.Distributor1";
constexpr int registerTimeoutMilliseconds = 10'000;

}  // namespace

// Callbacks reach the state through a weak reference they own: one that comes after the connector
// is gone finds nothing.
struct UnifiedPushConnector::State : std::enable_shared_from_this<State> {
    GRef<GDBusConnection> bus;
    std::string serviceName;
    std::string token;
    Handlers handlers;
    std::string description;
    bool wanted = false;
    std::optional<std::string> distributor;
    // The distributor's unique name on the bus, once its name is resolved: connector calls are taken
    // from it alone.
    std::string distributorOwner;
    guint object = 0;
    guint ownerChanges = 0;
    GRef<GCancellable> cancellable = GRef<GCancellable>::adopt(g_cancellable_new());

    gpointer weakSelf() { return new std::weak_ptr<State>(weak_from_this()); }
    static std::shared_ptr<State> from(gpointer data) { return static_cast<std::weak_ptr<State>*>(data)->lock(); }
    static void release(gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); }

    ~State()
    {
        g_cancellable_cancel(cancellable.get());
        if (object)
            g_dbus_connection_unregister_object(bus.get(), object);
        if (ownerChanges)
            g_dbus_connection_signal_unsubscribe(bus.get(), ownerChanges);
    }

    // A call whose answer (or failure) reaches `answered` only while the connector is still there.
    void call(const char* destination, const char* path, const char* interface, const char* method, GVariant* parameters,
              const GVariantType* replyType, int timeoutMilliseconds, void (State::*answered)(GVariant*, const GError*))
    {
        struct Pending {
            std::weak_ptr<State> state;
            void (State::*answered)(GVariant*, const GError*);
        };
        g_dbus_connection_call(bus.get(), destination, path, interface, method, parameters, replyType,
                               G_DBUS_CALL_FLAGS_NONE, timeoutMilliseconds, cancellable.get(),
                               +[](GObject* source, GAsyncResult* result, gpointer data) {
                                   const std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                                   GError* error = nullptr;
                                   const Unique<GVariant, g_variant_unref> reply(
                                       g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
                                   const Unique<GError, g_error_free> failure(error);
                                   if (auto state = pending->state.lock())
                                       ((*state).*(pending->answered))(reply.get(), error);
                               },
                               new Pending{weak_from_this(), answered});
    }

    // Asks the bus which distributors there are and registers with the first by name.
    void findDistributor()
    {
        call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames", nullptr,
             G_VARIANT_TYPE("(as)"), -1, &State::namesListed);
    }

    void namesListed(GVariant* reply, const GError* error)
    {
        if (!reply) {
            log::warn("push: cannot list the session bus's names: {}", error->message);
            return;
        }
        std::vector<std::string> found;
        GVariantIter* names = nullptr;
        const char* name = nullptr;
        g_variant_get(reply, "(as)", &names);
        while (g_variant_iter_loop(names, "&s", &name)) {
            if (std::string_view(name).starts_with(distributorPrefix))
                found.emplace_back(name);
        }
        g_variant_iter_free(names);
        if (found.empty()) {
            log::info("push: no UnifiedPush distributor on the session bus; waiting for one");
            return;
        }
        std::sort(found.begin(), found.end());
        if (!distributor)
            registerWith(found.front());
    }

    void forgetDistributor()
    {
        distributor.reset();
        distributorOwner.clear();
    }

    // The registration goes to the connection that owns the name now, and only that connection may
    // answer through the connector. Until it is found, the one registered with before still may.
    void registerWith(const std::string& name)
    {
        distributor = name;
        call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
             g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(s)"), -1, &State::ownerFound);
    }

    void ownerFound(GVariant* reply, const GError* error)
    {
        // The distributor left meanwhile, and its NameOwnerChanged came first.
        if (!distributor)
            return;
        if (!reply) {
            log::warn("push: the distributor {} has no owner on the bus: {}", *distributor, error->message);
            forgetDistributor();
            return;
        }
        const char* owner = nullptr;
        g_variant_get(reply, "(&s)", &owner);
        registerAt(owner);
    }

    void registerAt(const std::string& owner)
    {
        distributorOwner = owner;
        log::info("push: registering {} with the distributor {} ({})", serviceName, distributor.value_or(""), owner);
        call(owner.c_str(), distributorPath, distributorInterface, "Register",
             g_variant_new("(sss)", serviceName.c_str(), token.c_str(), description.c_str()), G_VARIANT_TYPE("(ss)"),
             registerTimeoutMilliseconds, &State::registerAnswered);
    }

    void registerAnswered(GVariant* reply, const GError* error)
    {
        const std::string asked = distributor.value_or("");
        if (!reply) {
            log::warn("push: the distributor {} did not take the registration: {}", asked, error->message);
            forgetDistributor();
            return;
        }
        const char* outcome = nullptr;
        const char* reason = nullptr;
        g_variant_get(reply, "(&s&s)", &outcome, &reason);
        const std::string_view result(outcome);
        if (result == "REGISTRATION_SUCCEEDED" || result == "NEW_REGISTRATION_SUCCEEDED") {
            log::info("push: registered with {}; waiting for its endpoint", asked);
            return;
        }
        log::warn("push: the distributor {} refused the registration: {} {}", asked, outcome, reason);
        forgetDistributor();
    }

    // A distributor arrived on the bus, left it, or passed its name to another connection, which is
    // then the one the app registers with and listens to.
    void ownerChanged(const char* name, const char* newOwner)
    {
        if (!*newOwner) {
            if (distributor != name)
                return;
            log::warn("push: the distributor {} left the bus; waiting for one to register with again", name);
            forgetDistributor();
            if (wanted)
                findDistributor();
        } else if (distributor == name) {
            log::info("push: the distributor {} changed hands", name);
            registerAt(newOwner);
        } else if (!distributor && wanted) {
            distributor = name;
            registerAt(newOwner);
        }
    }

    // Whoever learned the token could otherwise hand the app messages and endpoints.
    bool fromDistributor(const char* method, const char* sender) const
    {
        if (sender && !distributorOwner.empty() && distributorOwner == sender)
            return true;
        log::warn("push: {} from {}, which is not the distributor the app registered with; refused", method,
                  sender ? sender : "(unknown)");
        return false;
    }

    bool ours(const char* method, const char* calledFor) const
    {
        if (token == calledFor)
            return true;
        log::warn("push: {} for a token that is not this app's; ignored", method);
        return false;
    }

    void called(const char* method, GVariant* parameters)
    {
        const std::string_view name(method);
        if (name == "Message") {
            const char* calledFor = nullptr;
            GVariant* bytes = nullptr;
            const char* id = nullptr;
            g_variant_get(parameters, "(&s@ay&s)", &calledFor, &bytes, &id);
            const Unique<GVariant, g_variant_unref> owned(bytes);
            if (!ours("Message", calledFor))
                return;
            gsize length = 0;
            const auto* data = static_cast<const char*>(g_variant_get_fixed_array(bytes, &length, 1));
            if (length > maximumPushMessageBytes) {
                log::warn("push: a message of {} bytes is over the limit of {}; dropped", length, maximumPushMessageBytes);
                return;
            }
            if (handlers.message)
                handlers.message(std::string(data ? data : "", length));
        } else if (name == "NewEndpoint") {
            const char* calledFor = nullptr;
            const char* endpoint = nullptr;
            g_variant_get(parameters, "(&s&s)", &calledFor, &endpoint);
            if (!ours("NewEndpoint", calledFor))
                return;
            const auto address = URL::parse(endpoint);
            if (!address || !address->isHTTP()) {
                log::warn("push: the endpoint \"{}\" is no http or https address; ignored", endpoint);
                return;
            }
            if (handlers.newEndpoint)
                handlers.newEndpoint(endpoint);
        } else if (name == "Unregistered") {
            const char* calledFor = nullptr;
            g_variant_get(parameters, "(&s)", &calledFor);
            // An empty token confirms an unregistration this app asked for; it never asks.
            if (!*calledFor || !ours("Unregistered", calledFor))
                return;
            log::info("push: the distributor {} ended the registration", distributor.value_or("(unknown)"));
            forgetDistributor();
            if (handlers.unregistered)
                handlers.unregistered();
        }
    }
};

std::unique_ptr<UnifiedPushConnector> UnifiedPushConnector::create(GDBusConnection* bus, std::string serviceName,
                                                                   std::string token, Handlers handlers)
{
    auto state = std::make_shared<State>();
    state->bus = GRef<GDBusConnection>::retain(bus);
    state->serviceName = std::move(serviceName);
    state->token = std::move(token);
    state->handlers = std::move(handlers);

    static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(connectorInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const char* sender, const char*, const char*, const char* method, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer data) {
            auto state = State::from(data);
            if (state && !state->fromDistributor(method, sender)) {
                g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                           "only the distributor the app registered with may call it");
                return;
            }
            // The caller does not wait for an answer; one is given all the same.
            g_dbus_method_invocation_return_value(invocation, nullptr);
            if (state)
                state->called(method, parameters);
        },
        nullptr, nullptr, {}};
    GError* error = nullptr;
    state->object = g_dbus_connection_register_object(state->bus.get(), objectPath, node->interfaces[0], &vtable,
                                                      state->weakSelf(), &State::release, &error);
    if (!state->object) {
        log::warn("push: cannot offer the push connector on the bus: {}", error->message);
        g_error_free(error);
        return nullptr;
    }
    state->ownerChanges = g_dbus_connection_signal_subscribe(
        state->bus.get(), "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
        "org.unifiedpush.Distributor", G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE,
        +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer data) {
            const char* name = nullptr;
            const char* oldOwner = nullptr;
            const char* newOwner = nullptr;
            g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
            auto state = State::from(data);
            if (state && std::string_view(name).starts_with(distributorPrefix))
                state->ownerChanged(name, newOwner);
        },
        state->weakSelf(), &State::release);
    return std::unique_ptr<UnifiedPushConnector>(new UnifiedPushConnector(std::move(state)));
}

UnifiedPushConnector::UnifiedPushConnector(std::shared_ptr<State> state)
    : state_(std::move(state))
{
}

UnifiedPushConnector::~UnifiedPushConnector() = default;

void UnifiedPushConnector::registerApp(std::string description)
{
    state_->description = std::move(description);
    state_->wanted = true;
    state_->distributor.reset();
    state_->findDistributor();
}

std::optional<std::string> UnifiedPushConnector::distributor() const
{
    return state_->distributor;
}

const std::string& UnifiedPushConnector::token() const
{
    return state_->token;
}

}  // namespace kit
