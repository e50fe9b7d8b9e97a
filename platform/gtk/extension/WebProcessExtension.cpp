// Talvenor's web-process extension, loaded by WebKit into every web process of the engine's context.
// It captures the script context of each new main-frame document, binds into it the native objects the
// page's view asked for, and tells the view. Runs on the web process's main thread.

#include <gmodule.h>
#include <webkit/webkit-web-process-extension.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/GRef.h"
#include "platform/gtk/extension/PageObjectsMessage.h"
#include "platform/gtk/extension/ScriptContextMessage.h"

namespace {

using kit::gtk::GRef;

// What the extension keeps for one page: the main frame's current script context. Holding the
// wrapper keeps later bound calls cheap (dropping it makes each call rebuild it, about five times the
// cost); it is let go when the page's next document replaces it.
struct PageContext {
    GRef<JSCContext> context;
    std::uint64_t serial = 0;
    // What the view asked to bind (PageObjectsFormat), kept for every later document.
    std::shared_ptr<GVariant> objects;
    // Lines not yet sent, each with how many times in a row it was logged: a page calling a logged
    // method in a loop costs a comparison per call, not a new line.
    std::vector<std::pair<std::string, std::size_t>> pendingLog;
    bool flushScheduled = false;
    // The view asked that each main-frame document's request carry its own address as "Referer"; the
    // request handler is connected only for such pages.
    bool navigationRefererIsOwnAddress = false;
    gulong sendRequestHandler = 0;
};

// What a bound function needs when a page script calls it.
struct BoundMethod {
    WebKitWebPage* page;
    std::uint64_t serial;
    std::string object;
    std::string method;
    std::string logLine;
    // The answer, made once in the document's context and handed out on every call.
    GRef<JSCValue> answer;
};

constexpr const char* pageContextKey = "talvenor-page-context";

// Serials grow over the whole process, so no two contexts of one process share one.
std::uint64_t lastSerial = 0;

PageContext& pageContext(WebKitWebPage* page)
{
    auto* kept = static_cast<PageContext*>(g_object_get_data(G_OBJECT(page), pageContextKey));
    if (!kept) {
        kept = new PageContext();
        g_object_set_data_full(G_OBJECT(page), pageContextKey, kept, +[](gpointer data) { delete static_cast<PageContext*>(data); });
    }
    return *kept;
}

PageContext& pageContext(WebKitWebPage* page);

// Log lines go to the view in batches, once the page's script has had its turn.
void log(WebKitWebPage* page, const std::string& line)
{
    auto& kept = pageContext(page);
    if (!kept.pendingLog.empty() && kept.pendingLog.back().first == line) {
        ++kept.pendingLog.back().second;
        return;
    }
    kept.pendingLog.emplace_back(line, 1);
    if (kept.flushScheduled)
        return;
    kept.flushScheduled = true;
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer data) -> gboolean {
        auto* page = static_cast<WebKitWebPage*>(data);
        auto& kept = pageContext(page);
        kept.flushScheduled = false;
        GVariantBuilder lines;
        g_variant_builder_init(&lines, G_VARIANT_TYPE("as"));
        for (const auto& [line, times] : kept.pendingLog)
            for (std::size_t i = 0; i < times; ++i)
                g_variant_builder_add(&lines, "s", line.c_str());
        kept.pendingLog.clear();
        webkit_web_page_send_message_to_view(
            page, webkit_user_message_new(kit::gtk::PageLogMessage, g_variant_new("(as)", &lines)), nullptr, nullptr, nullptr);
        g_object_unref(page);
        return G_SOURCE_REMOVE;
    }, g_object_ref(page), nullptr);
}

std::string text(JSCValue* value)
{
    char* made = jsc_value_to_string(value);
    std::string result = made ? made : "";
    g_free(made);
    return result;
}

// A method answered in the page: no arguments to look at, the same value every time.
JSCValue* answerBound(gpointer data)
{
    const auto* bound = static_cast<BoundMethod*>(data);
    if (!bound->logLine.empty())
        log(bound->page, bound->logLine);
    return static_cast<JSCValue*>(g_object_ref(bound->answer.get()));
}

JSCValue* callBound(GPtrArray* arguments, gpointer data)
{
    const auto* bound = static_cast<BoundMethod*>(data);
    JSCContext* context = jsc_context_get_current();
    if (!bound->logLine.empty())
        log(bound->page, bound->logLine);
    std::string json = "[";
    for (guint i = 0; i < arguments->len; ++i) {
        char* argument = jsc_value_to_json(static_cast<JSCValue*>(g_ptr_array_index(arguments, i)), 0);
        json += (i ? "," : "") + std::string(argument ? argument : "null");
        g_free(argument);
    }
    json += "]";
    GVariant* parameters = g_variant_new(kit::gtk::PageObjectCalledFormat, static_cast<guint64>(bound->serial),
                                         bound->object.c_str(), bound->method.c_str(), json.c_str());
    webkit_web_page_send_message_to_view(bound->page, webkit_user_message_new(kit::gtk::PageObjectCalledMessage, parameters),
                                         nullptr, nullptr, nullptr);
    return jsc_value_new_undefined(context);
}

JSCValue* consoleLog(GPtrArray* arguments, gpointer data)
{
    auto* page = static_cast<WebKitWebPage*>(data);
    for (guint i = 0; i < arguments->len; ++i)
        log(page, text(static_cast<JSCValue*>(g_ptr_array_index(arguments, i))));
    return jsc_value_new_undefined(jsc_context_get_current());
}

// Binds what the view asked for into the page's new document, before any of its scripts run.
void bindPageObjects(WebKitWebPage* page, PageContext& kept)
{
    if (!kept.objects)
        return;
    JSCContext* context = kept.context.get();
    gboolean logExceptions = FALSE;
    gboolean consoleLogProperty = FALSE;
    GVariantIter* objects = nullptr;
    g_variant_get(kept.objects.get(), "(bba(sa(sbss)))", &logExceptions, &consoleLogProperty, &objects);
    const char* globalName = nullptr;
    GVariantIter* methods = nullptr;
    while (g_variant_iter_loop(objects, "(&sa(sbss))", &globalName, &methods)) {
        auto object = GRef<JSCValue>::adopt(jsc_value_new_object(context, nullptr, nullptr));
        const char* name = nullptr;
        gboolean answers = FALSE;
        const char* answer = nullptr;
        const char* logLine = nullptr;
        GVariantIter* each = g_variant_iter_copy(methods);
        while (g_variant_iter_loop(each, "(&sb&s&s)", &name, &answers, &answer, &logLine)) {
            auto* bound = new BoundMethod{page, kept.serial, globalName, name, logLine, {}};
            const auto forget = +[](gpointer data) { delete static_cast<BoundMethod*>(data); };
            GRef<JSCValue> function;
            if (answers) {
                bound->answer = GRef<JSCValue>::adopt(jsc_value_new_from_json(context, answer));
                if (!bound->answer)
                    bound->answer = GRef<JSCValue>::adopt(jsc_value_new_null(context));
                function = GRef<JSCValue>::adopt(
                    jsc_value_new_function(context, name, G_CALLBACK(answerBound), bound, forget, JSC_TYPE_VALUE, 0));
            } else {
                function = GRef<JSCValue>::adopt(
                    jsc_value_new_function_variadic(context, name, G_CALLBACK(callBound), bound, forget, JSC_TYPE_VALUE));
            }
            jsc_value_object_set_property(object.get(), name, function.get());
        }
        g_variant_iter_free(each);
        jsc_context_set_value(context, globalName, object.get());
    }
    g_variant_iter_free(objects);
    if (consoleLogProperty) {
        auto function = GRef<JSCValue>::adopt(
            jsc_value_new_function_variadic(context, "log", G_CALLBACK(consoleLog), page, nullptr, JSC_TYPE_VALUE));
        jsc_context_set_value(context, "console.log", function.get());
    }
    if (logExceptions) {
        // Exceptions a page's own scripts leave uncaught reach the window's "error" event, not the
        // context's handler, which sees those of calls made through this API.
        auto install = GRef<JSCValue>::adopt(jsc_context_evaluate(
            context, "(function (log) { window.addEventListener('error', (event) => log(String(event.error || event.message))); })", -1));
        auto logger = GRef<JSCValue>::adopt(jsc_value_new_function_variadic(
            context, "logException", G_CALLBACK(+[](GPtrArray* arguments, gpointer data) -> JSCValue* {
                for (guint i = 0; i < arguments->len; ++i)
                    log(static_cast<WebKitWebPage*>(data), "exception：" + text(static_cast<JSCValue*>(g_ptr_array_index(arguments, i))));
                return jsc_value_new_undefined(jsc_context_get_current());
            }),
            page, nullptr, JSC_TYPE_VALUE));
        if (install && jsc_value_is_function(install.get()))
            GRef<JSCValue>::adopt(jsc_value_function_call(install.get(), JSC_TYPE_VALUE, logger.get(), G_TYPE_NONE));
        jsc_context_push_exception_handler(
            context,
            +[](JSCContext*, JSCException* exception, gpointer data) {
                char* report = jsc_exception_to_string(exception);
                log(static_cast<WebKitWebPage*>(data), std::string("exception：") + (report ? report : ""));
                g_free(report);
            },
            page, nullptr);
    }
}

// Sets "Referer" where the request is sent, so the request is otherwise the page's own: a form's POST
// keeps its method and body. The page's address turns to the new document's before its request goes.
gboolean sendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*, gpointer)
{
    if (!pageContext(page).navigationRefererIsOwnAddress)
        return FALSE;
    const char* address = webkit_uri_request_get_uri(request);
    const char* pageAddress = webkit_web_page_get_uri(page);
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    if (address && pageAddress && headers && std::string(address) == pageAddress)
        soup_message_headers_replace(headers, "Referer", address);
    return FALSE;
}

gboolean pageMessageReceived(WebKitWebPage* page, WebKitUserMessage* message, gpointer)
{
    const char* name = webkit_user_message_get_name(message);
    if (name && std::string(name) == kit::gtk::NavigationRefererMessage) {
        GVariant* parameters = webkit_user_message_get_parameters(message);
        if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(kit::gtk::NavigationRefererFormat))) {
            gboolean on = FALSE;
            g_variant_get(parameters, kit::gtk::NavigationRefererFormat, &on);
            auto& kept = pageContext(page);
            kept.navigationRefererIsOwnAddress = on;
            if (on && !kept.sendRequestHandler)
                kept.sendRequestHandler = g_signal_connect(page, "send-request", G_CALLBACK(sendRequest), nullptr);
        } else
            g_warning("talvenor: %s arrived with the wrong parameters; ignored", name);
        return TRUE;
    }
    if (!name || std::string(name) != kit::gtk::PageObjectsMessage)
        return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(kit::gtk::PageObjectsFormat))) {
        g_warning("talvenor: %s arrived with the wrong parameters; nothing is bound", kit::gtk::PageObjectsMessage);
        return TRUE;
    }
    pageContext(page).objects = std::shared_ptr<GVariant>(g_variant_ref(parameters), g_variant_unref);
    return TRUE;
}

void windowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    // Inner frames get contexts of their own; only the page's own document is captured.
    if (!webkit_frame_is_main_frame(frame))
        return;
    auto context = GRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    if (!context) {
        g_warning("talvenor: the main frame of page %" G_GUINT64_FORMAT " has no script context; not captured",
                  webkit_web_page_get_id(page));
        return;
    }
    auto& kept = pageContext(page);
    kept.context = std::move(context);
    kept.serial = ++lastSerial;

    bindPageObjects(page, kept);

    const char* address = webkit_frame_get_uri(frame);
    GVariant* parameters = g_variant_new(kit::gtk::ScriptContextCreatedFormat, static_cast<guint64>(kept.serial),
                                         address ? address : "");
    // The message is floating, so sending consumes it; no answer is expected.
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(kit::gtk::ScriptContextCreatedMessage, parameters),
                                         nullptr, nullptr, nullptr);
}

void pageCreated(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer)
{
    pageContext(page);
    g_signal_connect(page, "user-message-received", G_CALLBACK(pageMessageReceived), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize(WebKitWebProcessExtension* extension)
{
    g_signal_connect(extension, "page-created", G_CALLBACK(pageCreated), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(windowObjectCleared), nullptr);
}
