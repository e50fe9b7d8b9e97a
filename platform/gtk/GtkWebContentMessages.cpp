#include "platform/gtk/GtkWebContent.h"

#include <fmt/format.h>
#include <webkit/webkit.h>

#include <string_view>
#include <utility>

#include "platform/foundation/Log.h"
#include "platform/gtk/GtkWebContentState.h"
#include "platform/gtk/PageMessages.h"
#include "platform/gtk/WebKitConversions.h"
#include "platform/gtk/extension/PageObjectsMessage.h"
#include "platform/gtk/extension/ScriptContextMessage.h"
#include "platform/gtk/extension/Site.h"
#include "platform/gtk/scripts/message-guard.js.h"
#include "platform/web/UserGesture.h"

// What passes between a page's scripts and the app: script messages and their allowance, the page's
// state (its bound objects and "Referer" setting) with the secret that guards it, the lines the page
// logs, and the calls of bound methods.

namespace kit::gtk {

// Lines the page's process logged for the app, marked as the page's so no page can pass a line off as
// the app's own. The page's process has counted repeats and cut floods, so the work here is bounded by
// the batch, never by what the page's loop did.
gboolean GtkWebContent::State::pageLogReceived(GVariant* parameters)
{
    const auto batch = pageLogFrom(parameters);
    if (!batch)
        return TRUE;
    for (const auto& [line, times] : batch->lines) {
        if (times > 1)
            log::info("[page] {} (repeated {} times)", line, times);
        else
            log::info("[page] {}", line);
    }
    if (batch->dropped)
        log::warn("[page] {} more lines were dropped: the page logged more than it may in a second", batch->dropped);
    return TRUE;
}

// A bound method that works on the main queue was called by a page script.
gboolean GtkWebContent::State::pageObjectCalled(State& self, GVariant* parameters)
{
    const auto call = pageObjectCallFrom(parameters);
    if (!call)
        return TRUE;
    auto client = self.closed ? nullptr : self.client.lock();
    const UserGestureScope gesture(call->userGesture);
    if (client)
        client->pageObjectCalled(call->contextSerial, call->object, call->method, call->arguments);
    return TRUE;
}

GVariant* GtkWebContent::State::pageState() const
{
    GVariant* objects = pageObjects ? g_variant_new_maybe(nullptr, pageObjects.get())
                                    : g_variant_new_maybe(G_VARIANT_TYPE(PageObjectsFormat), nullptr);
    GVariant* fields[] = {objects, g_variant_new_boolean(navigationReferer)};
    return g_variant_new_tuple(fields, 2);
}

namespace {

// The secret the extension asks of whoever hands it a page's state: made once per run.
const std::string& pageStateSecret()
{
    static const std::string secret = [] {
        Unique<char, g_free> made(g_uuid_string_random());
        return std::string(made.get());
    }();
    return secret;
}

}  // namespace

// Every main-frame document starts by handing the page's state to the extension, in whichever web
// process it is. The state travels as base64 of its serialised form, so no text of it reaches script
// syntax.
void GtkWebContent::State::updateStateScript()
{
    auto* manager = userContent.get();
    if (stateScript)
        webkit_user_content_manager_remove_script(manager, stateScript.get());
    Unique<GVariant, g_variant_unref> state(g_variant_ref_sink(pageState()));
    Unique<GVariant, g_variant_unref> normal(g_variant_get_normal_form(state.get()));
    Unique<char, g_free> encoded(g_base64_encode(static_cast<const guchar*>(g_variant_get_data(normal.get())),
                                                 g_variant_get_size(normal.get())));
    const std::string source = std::string(PageStateFunction) + "('" + pageStateSecret() + "', '" + encoded.get() + "');";
    stateScript.reset(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, stateScript.get());
}

// A page flooding its message handlers costs the app's main thread in WebKit's delivery, before any
// code of ours can drop a message. So the handlers' postMessage is wrapped, in every frame before the
// page's scripts run, to let through so many a second and none larger than the app takes; what the
// wrapper uses is taken before the page can replace it. The app's own allowance stays behind it.
void GtkWebContent::State::updateGuardScript()
{
    auto* manager = userContent.get();
    if (guardScript) {
        webkit_user_content_manager_remove_script(manager, guardScript.get());
        guardScript.reset();
    }
    if (messageHandlers.empty())
        return;
    Value names = Value::array();
    for (const auto& [name, handler] : messageHandlers)
        names.push_back(name);
    const std::string source = fmt::format("({})({}, {}, {});", messageGuardScript, toJSON(names),
                                           scriptMessagesPerSecond, largestScriptMessage);
    guardScript.reset(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, guardScript.get());
}

// The scripts of ours that go before the page's own user scripts.
void GtkWebContent::State::addOwnScripts()
{
    for (auto* script : {stateScript.get(), guardScript.get()})
        if (script)
            webkit_user_content_manager_add_script(userContent.get(), script);
}

GVariant* GtkWebContent::processStartData()
{
    GVariantBuilder states;
    g_variant_builder_init(&states, G_VARIANT_TYPE("a{t(m(bba(sa(sbsss)))b)}"));
    for (const auto* page : State::livePages())
        if (page->view && !page->closed && (page->pageObjects || page->navigationReferer))
            g_variant_builder_add(&states, "{t@(m(bba(sa(sbsss)))b)}", webkit_web_view_get_page_id(page->view.get()),
                                  page->pageState());
    return g_variant_new(ProcessStartFormat, pageStateSecret().c_str(), &states);
}

// Our web-process extension's word that the main frame has a new script context. Other messages are
// left unhandled, which WebKit answers to their sender as such.
gboolean GtkWebContent::State::userMessageReceived(WebKitWebView*, WebKitUserMessage* message, gpointer data)
{
    auto self = static_cast<State*>(data)->shared_from_this();
    const char* name = webkit_user_message_get_name(message);
    if (name && std::string_view(name) == PageLogMessage)
        return pageLogReceived(webkit_user_message_get_parameters(message));
    if (name && std::string_view(name) == PageObjectCalledMessage)
        return pageObjectCalled(*self, webkit_user_message_get_parameters(message));
    if (!name || std::string_view(name) != ScriptContextCreatedMessage) {
        log::warn("web: the page's process sent the message \"{}\", which the app does not handle; ignored",
                  name ? name : "");
        return FALSE;
    }
    const auto created = scriptContextCreatedFrom(webkit_user_message_get_parameters(message));
    if (!created)
        return TRUE;
    auto client = self->closed ? nullptr : self->client.lock();
    if (client)
        client->scriptContextCreated(std::make_shared<ScriptContext>(created->serial, created->address));
    return TRUE;
}

void GtkWebContent::addScriptMessageHandlerName(const std::string& name)
{
    if (state_->closed || state_->messageHandlers.count(name))
        return;
    auto* manager = state_->userContent.get();
    if (!webkit_user_content_manager_register_script_message_handler(manager, name.c_str(), nullptr)) {
        log::warn("web: the script message handler \"{}\" could not be registered", name);
        return;
    }
    struct Channel {
        std::weak_ptr<State> state;
        std::string name;
    };
    const std::string signal = "script-message-received::" + name;
    state_->messageHandlers[name] = g_signal_connect_data(
        manager, signal.c_str(), G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* body, gpointer data) {
            const auto* channel = static_cast<Channel*>(data);
            auto self = channel->state.lock();
            auto client = self && !self->closed ? self->client.lock() : nullptr;
            if (!client || !self->scriptMessages.admit())
                return;
            auto value = valueFrom(body, largestScriptMessage);
            if (!value) {
                log::warn("[page] a script message to \"{}\" was dropped: larger than {} bytes", channel->name, largestScriptMessage);
                return;
            }
            client->scriptMessageReceived(WebScriptMessage{channel->name, std::move(*value)});
        }),
        new Channel{state_, name}, +[](gpointer data, GClosure*) { delete static_cast<Channel*>(data); }, GConnectFlags(0));
    state_->updateGuardScript();
}

void GtkWebContent::setPageObjects(const ScriptPageObjects& objects)
{
    if (state_->closed)
        return;
    GVariantBuilder bound;
    g_variant_builder_init(&bound, G_VARIANT_TYPE("a(sa(sbsss))"));
    for (const auto& object : objects.objects) {
        GVariantBuilder methods;
        g_variant_builder_init(&methods, G_VARIANT_TYPE("a(sbsss)"));
        for (const auto& method : object.methods) {
            const std::string answer = method.answer ? method.answer->dump(-1, ' ', false, Value::error_handler_t::replace) : "";
            std::string onlySite;
            if (method.answeredOnlyToSiteOf) {
                onlySite = siteOf(method.answeredOnlyToSiteOf->c_str());
                // An address without a site shares its answer with nobody.
                if (onlySite.empty())
                    onlySite = "none:";
            }
            g_variant_builder_add(&methods, "(sbsss)", method.name.c_str(), method.answer.has_value(), answer.c_str(),
                                  method.logLine.value_or("").c_str(), onlySite.c_str());
        }
        g_variant_builder_add(&bound, "(sa(sbsss))", object.globalName.c_str(), &methods);
    }
    state_->pageObjects.reset(
        g_variant_ref_sink(g_variant_new(PageObjectsFormat, objects.logExceptions, objects.consoleLogProperty, &bound)));
    webkit_web_view_send_message_to_page(state_->view.get(), webkit_user_message_new(PageObjectsMessage, state_->pageObjects.get()),
                                         nullptr, nullptr, nullptr);
    state_->updateStateScript();
}

void GtkWebContent::setNavigationRefererIsOwnAddress(bool on)
{
    if (state_->closed)
        return;
    state_->navigationReferer = on;
    state_->updateStateScript();
    webkit_web_view_send_message_to_page(state_->view.get(),
                                         webkit_user_message_new(NavigationRefererMessage, g_variant_new(NavigationRefererFormat, on)),
                                         nullptr, nullptr, nullptr);
}

void GtkWebContent::removeScriptMessageHandlerName(const std::string& name)
{
    const auto found = state_->messageHandlers.find(name);
    if (found == state_->messageHandlers.end())
        return;
    webkit_user_content_manager_unregister_script_message_handler(state_->userContent.get(), name.c_str(), nullptr);
    g_signal_handler_disconnect(state_->userContent.get(), found->second);
    state_->messageHandlers.erase(found);
    state_->updateGuardScript();
}

bool GtkWebContent::receiveUserMessage(const std::string& name, const std::optional<std::string>& parameters)
{
    Unique<GVariant, g_variant_unref> parsed;
    if (parameters) {
        GError* raw = nullptr;
        parsed.reset(g_variant_parse(nullptr, parameters->c_str(), nullptr, nullptr, &raw));
        const ErrorRef error(raw);
        if (!parsed) {
            log::warn("web: \"{}\" is not a GVariant text: {}", *parameters, error ? error->message : "no reason given");
            return false;
        }
    }
    // The message adds its own reference to the parameters; the signal takes none to the message.
    auto message = GRef<WebKitUserMessage>::sink(webkit_user_message_new(name.c_str(), parsed.get()));
    gboolean handled = FALSE;
    g_signal_emit_by_name(state_->view.get(), "user-message-received", message.get(), &handled);
    return handled;
}

}  // namespace kit::gtk
