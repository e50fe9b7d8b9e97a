// Talvenor's web-process extension, loaded by WebKit into every web process of the engine's context.
// It captures the script context of each new main-frame document, binds into it the native objects the
// page's view asked for (whichever process the page has moved to; see PageStateFormat), and tells the
// view. What pages log reaches the view counted and bounded. Runs on the web process's main thread.

#include <gmodule.h>
#include <webkit/webkit-web-process-extension.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/GRef.h"
#include "platform/foundation/Utf8Prefix.h"
#include "platform/gtk/extension/PageObjectsMessage.h"
#include "platform/gtk/extension/ScriptContextMessage.h"
#include "platform/gtk/extension/Site.h"
#include "platform/gtk/scripts/inner-frame-handlers.js.h"
#include "platform/gtk/scripts/page-errors.js.h"
#include "platform/gtk/scripts/user-activation.js.h"

namespace {

using kit::GRef;

// How much a page may say to the app: a page's loop must cost the UI process nothing in proportion.
constexpr gint64 rateWindow = G_USEC_PER_SEC;
constexpr std::size_t linesPerWindow = 200;
constexpr std::size_t longestLine = 2000;

// Counts what a page did in the current second, to let through at most `limit` of it.
struct RateLimit {
    gint64 windowStart = 0;
    std::size_t used = 0;
    std::uint64_t dropped = 0;

    bool admit(std::size_t limit)
    {
        const gint64 now = g_get_monotonic_time();
        if (now - windowStart >= rateWindow) {
            windowStart = now;
            used = 0;
        }
        if (used >= limit) {
            ++dropped;
            return false;
        }
        ++used;
        return true;
    }
    // What was dropped is reported once its second is over, so a steady flood gives a line a second.
    std::uint64_t takeDropped(gint64 now) { return now - windowStart >= rateWindow ? std::exchange(dropped, 0) : 0; }
    // How long until the drops not yet reported may be; 0 for none.
    gint64 unreportedFor(gint64 now) const { return dropped ? std::max<gint64>(windowStart + rateWindow - now, 1) : 0; }
};

struct BoundMethod;

// What the extension keeps for one page: the main frame's current script context. Holding the
// wrapper keeps later bound calls cheap (dropping it makes each call rebuild it, about five times the
// cost); it is let go when the page's next document replaces it.
struct PageContext {
    GRef<JSCContext> context;
    GRef<WebKitFrame> frame;
    // The document's check of the user's activation (user-activation.js), in the extension's own world;
    // made when first needed.
    GRef<JSCValue> userActivation;
    std::uint64_t serial = 0;
    std::string address;
    // What the view asked to bind (PageObjectsFormat), kept for every later document, and whether the
    // current document has them.
    std::shared_ptr<GVariant> objects;
    bool bound = false;
    // The methods bound into the current document, owned here rather than by their functions: each
    // answer holds the document's context, which keeps the document's global object, and so the
    // functions, from ever being collected. Let go with the document.
    std::vector<std::shared_ptr<BoundMethod>> boundMethods;
    // Lines not yet sent, each with how many times in a row it was logged: a page calling a logged
    // method in a loop costs a comparison per call, not a new line.
    std::vector<std::pair<std::string, std::uint32_t>> pendingLog;
    RateLimit lines;
    bool flushScheduled = false;
    // The view asked that each main-frame document's request carry its own address as "Referer"; the
    // request handler is connected only for such pages.
    bool navigationRefererIsOwnAddress = false;
    gulong sendRequestHandler = 0;
};

// What a bound function needs when a page script calls it. The function holds it weakly: once its
// document is gone, a call answers undefined and reaches nobody.
struct BoundMethod {
    WebKitWebPage* page;
    // The page's own, found once: a lookup by name on every call costs more than the call.
    PageContext* context;
    std::uint64_t serial;
    std::string object;
    std::string method;
    std::string logLine;
    // The answer, made once in the document's context and handed out on every call.
    GRef<JSCValue> answer;
    // The log line is written on the first call only (a refusal, said once per document).
    bool logOnce = false;
    bool logged = false;
};

constexpr const char* pageContextKey = "talvenor-page-context";

// What this process started with (ProcessStartFormat): the secret the page state's script must know,
// and what each page of the app had then, by page id.
std::string pageStateSecret;
GVariant* startingStates = nullptr;

// Where a page's transient activation is read: a world of the extension's own, whose globals page
// scripts cannot reach or redefine.
WebKitScriptWorld* gestureWorld = nullptr;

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

void flushLog(WebKitWebPage* page);

void scheduleFlush(WebKitWebPage* page, PageContext& kept, guint delayMilliseconds = 0)
{
    if (kept.flushScheduled)
        return;
    kept.flushScheduled = true;
    const auto flush = +[](gpointer data) -> gboolean {
        // The source holds the reference it was given, and gives it up with this one run.
        const auto page = GRef<WebKitWebPage>::adopt(static_cast<WebKitWebPage*>(data));
        flushLog(page.get());
        return G_SOURCE_REMOVE;
    };
    if (delayMilliseconds)
        g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, delayMilliseconds, flush, g_object_ref(page), nullptr);
    else
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, flush, g_object_ref(page), nullptr);
}

// A line cut to a bounded length, never inside a UTF-8 character.
std::string bounded(const std::string& line)
{
    return kit::utf8Shortened(line, longestLine);
}

// Log lines go to the view in batches, once the page's script has had its turn. A line repeating the
// one before is counted; new lines beyond the page's share of a second are counted as dropped.
void log(WebKitWebPage* page, PageContext& kept, const std::string& line)
{
    if (!kept.pendingLog.empty()) {
        auto& [last, times] = kept.pendingLog.back();
        if (line.size() <= longestLine ? last == line : last == bounded(line)) {
            if (times < G_MAXUINT32)
                ++times;
            return;
        }
    }
    if (!kept.lines.admit(linesPerWindow)) {
        scheduleFlush(page, kept);
        return;
    }
    kept.pendingLog.emplace_back(bounded(line), 1);
    scheduleFlush(page, kept);
}

void log(WebKitWebPage* page, const std::string& line)
{
    log(page, pageContext(page), line);
}

void flushLog(WebKitWebPage* page)
{
    auto& kept = pageContext(page);
    kept.flushScheduled = false;
    const gint64 now = g_get_monotonic_time();
    const std::uint64_t dropped = kept.lines.takeDropped(now);
    if (!kept.pendingLog.empty() || dropped) {
        GVariantBuilder lines;
        g_variant_builder_init(&lines, G_VARIANT_TYPE("a(su)"));
        for (const auto& [line, times] : kept.pendingLog)
            g_variant_builder_add(&lines, "(su)", line.c_str(), times);
        kept.pendingLog.clear();
        webkit_web_page_send_message_to_view(
            page,
            webkit_user_message_new(kit::gtk::PageLogMessage,
                                    g_variant_new(kit::gtk::PageLogFormat, &lines, static_cast<guint64>(dropped))),
            nullptr, nullptr, nullptr);
    }
    const gint64 wait = kept.lines.unreportedFor(now);
    if (wait > 0)
        scheduleFlush(page, kept, static_cast<guint>(wait / 1000 + 1));
}

std::string text(JSCValue* value)
{
    char* made = jsc_value_to_string(value);
    std::string result = made ? made : "";
    g_free(made);
    return result;
}

// The function's method while its document is the page's current one.
std::shared_ptr<BoundMethod> boundMethod(gpointer data)
{
    return static_cast<std::weak_ptr<BoundMethod>*>(data)->lock();
}

// A method answered in the page: no arguments to look at, the same value every time.
JSCValue* answerBound(gpointer data)
{
    const auto bound = boundMethod(data);
    if (!bound)
        return jsc_value_new_undefined(jsc_context_get_current());
    if (!bound->logLine.empty() && !(bound->logOnce && bound->logged)) {
        bound->logged = true;
        log(bound->page, *bound->context, bound->logLine);
    }
    return static_cast<JSCValue*>(g_object_ref(bound->answer.get()));
}

// Whether the call comes from the user's own input; the task that takes the input uses it up, so one
// tap allows one hand-off, however many timers the page set (user-activation.js).
bool takeUserActivation(PageContext& kept)
{
    if (!kept.frame)
        return false;
    if (!kept.userActivation) {
        auto context = GRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(kept.frame.get(), gestureWorld));
        if (!context)
            return false;
        kept.userActivation = GRef<JSCValue>::adopt(jsc_context_evaluate(context.get(), userActivationScript, -1));
        if (!kept.userActivation || !jsc_value_is_function(kept.userActivation.get())) {
            kept.userActivation = {};
            return false;
        }
    }
    auto active = GRef<JSCValue>::adopt(jsc_value_function_call(kept.userActivation.get(), G_TYPE_NONE));
    return active && jsc_value_to_boolean(active.get());
}

JSCValue* callBound(GPtrArray* arguments, gpointer data)
{
    const auto bound = boundMethod(data);
    JSCContext* context = jsc_context_get_current();
    if (!bound)
        return jsc_value_new_undefined(context);
    if (!bound->logLine.empty())
        log(bound->page, *bound->context, bound->logLine);
    std::string json = "[";
    for (guint i = 0; i < arguments->len; ++i) {
        char* argument = jsc_value_to_json(static_cast<JSCValue*>(g_ptr_array_index(arguments, i)), 0);
        json += (i ? "," : "") + std::string(argument ? argument : "null");
        g_free(argument);
    }
    json += "]";
    GVariant* parameters = g_variant_new(kit::gtk::PageObjectCalledFormat, static_cast<guint64>(bound->serial),
                                         bound->object.c_str(), bound->method.c_str(), json.c_str(),
                                         static_cast<gboolean>(takeUserActivation(*bound->context)));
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
    if (!kept.objects || !kept.context || kept.bound)
        return;
    kept.bound = true;
    JSCContext* context = kept.context.get();
    const std::string documentSite = kit::gtk::siteOf(kept.address.c_str());
    gboolean logExceptions = FALSE;
    gboolean consoleLogProperty = FALSE;
    GVariantIter* objects = nullptr;
    g_variant_get(kept.objects.get(), kit::gtk::PageObjectsFormat, &logExceptions, &consoleLogProperty, &objects);
    const char* globalName = nullptr;
    GVariantIter* methods = nullptr;
    while (g_variant_iter_loop(objects, "(&sa(sbsss))", &globalName, &methods)) {
        auto object = GRef<JSCValue>::adopt(jsc_value_new_object(context, nullptr, nullptr));
        const char* name = nullptr;
        gboolean answers = FALSE;
        const char* answer = nullptr;
        const char* logLine = nullptr;
        const char* onlySite = nullptr;
        GVariantIter* each = g_variant_iter_copy(methods);
        while (g_variant_iter_loop(each, "(&sb&s&s&s)", &name, &answers, &answer, &logLine, &onlySite)) {
            auto bound = kept.boundMethods.emplace_back(
                std::make_shared<BoundMethod>(BoundMethod{page, &kept, kept.serial, globalName, name, logLine, {}}));
            auto* weak = new std::weak_ptr<BoundMethod>(bound);
            const auto forget = +[](gpointer data) { delete static_cast<std::weak_ptr<BoundMethod>*>(data); };
            GRef<JSCValue> function;
            // An answer kept for one site: any other document gets an empty text, and the log says so once.
            if (answers && *onlySite && documentSite != onlySite) {
                answer = "\"\"";
                bound->logLine = std::string(globalName) + "." + name + " answered \"\" to " +
                                 (documentSite.empty() ? std::string("a document without a site") : documentSite) +
                                 ", which is not the game's site " + onlySite;
                bound->logOnce = true;
            }
            if (answers) {
                bound->answer = GRef<JSCValue>::adopt(jsc_value_new_from_json(context, answer));
                if (!bound->answer)
                    bound->answer = GRef<JSCValue>::adopt(jsc_value_new_null(context));
                function = GRef<JSCValue>::adopt(
                    jsc_value_new_function(context, name, G_CALLBACK(answerBound), weak, forget, JSC_TYPE_VALUE, 0));
            } else {
                function = GRef<JSCValue>::adopt(
                    jsc_value_new_function_variadic(context, name, G_CALLBACK(callBound), weak, forget, JSC_TYPE_VALUE));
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
        auto install = GRef<JSCValue>::adopt(jsc_context_evaluate(context, pageErrorsScript, -1));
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

void setNavigationReferer(WebKitWebPage* page, bool on)
{
    auto& kept = pageContext(page);
    kept.navigationRefererIsOwnAddress = on;
    if (on && !kept.sendRequestHandler)
        kept.sendRequestHandler = g_signal_connect(page, "send-request", G_CALLBACK(sendRequest), nullptr);
}

// Objects that arrive while a document is shown are bound into it when it has none yet, or when they
// come from its first script (`intoThisDocument`) and differ from what it has; otherwise they are for
// the next document.
void setPageObjects(WebKitWebPage* page, GVariant* objects, bool intoThisDocument)
{
    auto& kept = pageContext(page);
    const bool same = kept.objects && g_variant_equal(objects, kept.objects.get());
    if (!same)
        kept.objects = std::shared_ptr<GVariant>(g_variant_ref(objects), g_variant_unref);
    if (!kept.bound || (intoThisDocument && !same)) {
        kept.bound = false;
        bindPageObjects(page, kept);
    }
}

gboolean pageMessageReceived(WebKitWebPage* page, WebKitUserMessage* message, gpointer)
{
    const char* name = webkit_user_message_get_name(message);
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (name && std::string(name) == kit::gtk::NavigationRefererMessage) {
        if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(kit::gtk::NavigationRefererFormat))) {
            gboolean on = FALSE;
            g_variant_get(parameters, kit::gtk::NavigationRefererFormat, &on);
            setNavigationReferer(page, on);
        } else
            g_warning("talvenor: %s arrived with the wrong parameters; ignored", name);
        return TRUE;
    }
    if (!name || std::string(name) != kit::gtk::PageObjectsMessage)
        return FALSE;
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(kit::gtk::PageObjectsFormat))) {
        g_warning("talvenor: %s arrived with the wrong parameters; nothing is bound", kit::gtk::PageObjectsMessage);
        return TRUE;
    }
    setPageObjects(page, parameters, false);
    return TRUE;
}

void applyPageState(WebKitWebPage* page, GVariant* parameters, bool intoThisDocument)
{
    gboolean referer = FALSE;
    g_variant_get_child(parameters, 1, "b", &referer);
    setNavigationReferer(page, referer);
    GVariant* maybe = g_variant_get_child_value(parameters, 0);
    if (GVariant* objects = g_variant_get_maybe(maybe)) {
        setPageObjects(page, objects, intoThisDocument);
        g_variant_unref(objects);
    }
    g_variant_unref(maybe);
}

// The page state's script, run first in each main-frame document: the state it carries replaces what
// the page had, and its objects are bound again when they differ. The function leaves the document once
// called; a caller without the secret is ignored.
JSCValue* pageStateHanded(GPtrArray* arguments, gpointer data)
{
    auto* page = static_cast<WebKitWebPage*>(data);
    JSCContext* context = jsc_context_get_current();
    GRef<JSCValue>::adopt(jsc_context_evaluate(context, (std::string("delete globalThis.") + kit::gtk::PageStateFunction).c_str(), -1));
    if (pageStateSecret.empty() || arguments->len != 2)
        return jsc_value_new_undefined(context);
    const std::string secret = text(static_cast<JSCValue*>(g_ptr_array_index(arguments, 0)));
    if (secret != pageStateSecret) {
        log(page, "a script without the app's secret tried to hand the page its objects; ignored");
        return jsc_value_new_undefined(context);
    }
    const std::string encoded = text(static_cast<JSCValue*>(g_ptr_array_index(arguments, 1)));
    gsize size = 0;
    guchar* bytes = g_base64_decode(encoded.c_str(), &size);
    GVariant* state = g_variant_ref_sink(g_variant_new_from_data(G_VARIANT_TYPE(kit::gtk::PageStateFormat), bytes, size,
                                                                 FALSE, g_free, bytes));
    if (g_variant_is_normal_form(state)) {
        applyPageState(page, state, true);
    } else {
        g_warning("talvenor: the page state handed to page %" G_GUINT64_FORMAT " is not well formed; ignored",
                  webkit_web_page_get_id(page));
    }
    g_variant_unref(state);
    return jsc_value_new_undefined(context);
}

struct InnerFrame {
    WebKitWebPage* page;
    std::string site;
    bool reported = false;
};

JSCValue* innerFramePosted(GPtrArray* arguments, gpointer data)
{
    auto* frame = static_cast<InnerFrame*>(data);
    if (!std::exchange(frame->reported, true)) {
        const std::string name = arguments->len ? text(static_cast<JSCValue*>(g_ptr_array_index(arguments, 0))) : "";
        log(frame->page, "an inner frame of " + (frame->site.empty() ? std::string("no site") : frame->site) +
                             " posted to the app's message handler \"" + bounded(name) +
                             "\"; ignored: the app answers only the page's own document");
    }
    return jsc_value_new_undefined(jsc_context_get_current());
}

// In an inner frame (an ad's, say) the app's message handlers are stand-ins that only say in the log,
// once per document, that they were called (inner-frame-handlers.js).
void replaceInnerFrameHandlers(WebKitWebPage* page, WebKitFrame* frame, JSCContext* context)
{
    auto install = GRef<JSCValue>::adopt(jsc_context_evaluate(context, innerFrameHandlersScript, -1));
    if (!install || !jsc_value_is_function(install.get()))
        return;
    auto* kept = new InnerFrame{page, kit::gtk::siteOf(webkit_frame_get_uri(frame))};
    auto report = GRef<JSCValue>::adopt(jsc_value_new_function_variadic(
        context, "report", G_CALLBACK(innerFramePosted), kept, +[](gpointer data) { delete static_cast<InnerFrame*>(data); },
        JSC_TYPE_VALUE));
    GRef<JSCValue>::adopt(jsc_value_function_call(install.get(), JSC_TYPE_VALUE, report.get(), G_TYPE_NONE));
}

void windowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    // Inner frames get contexts of their own; only the page's own document is captured.
    if (!webkit_frame_is_main_frame(frame)) {
        auto context = GRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
        if (context)
            replaceInnerFrameHandlers(page, frame, context.get());
        return;
    }
    auto context = GRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    if (!context) {
        g_warning("talvenor: the main frame of page %" G_GUINT64_FORMAT " has no script context; not captured",
                  webkit_web_page_get_id(page));
        return;
    }
    auto& kept = pageContext(page);
    kept.context = std::move(context);
    kept.frame = GRef<WebKitFrame>::retain(frame);
    kept.userActivation = {};
    kept.serial = ++lastSerial;
    const char* documentAddress = webkit_frame_get_uri(frame);
    kept.address = documentAddress ? documentAddress : "";
    kept.bound = false;
    kept.boundMethods.clear();

    bindPageObjects(page, kept);
    auto handOver = GRef<JSCValue>::adopt(
        jsc_value_new_function_variadic(kept.context.get(), kit::gtk::PageStateFunction, G_CALLBACK(pageStateHanded), page,
                                        nullptr, JSC_TYPE_VALUE));
    jsc_context_set_value(kept.context.get(), kit::gtk::PageStateFunction, handOver.get());

    GVariant* parameters = g_variant_new(kit::gtk::ScriptContextCreatedFormat, static_cast<guint64>(kept.serial),
                                         kept.address.c_str());
    // The message is floating, so sending consumes it; no answer is expected.
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(kit::gtk::ScriptContextCreatedMessage, parameters),
                                         nullptr, nullptr, nullptr);
}

// A page made again in a new process after a crash has what it had when the process started, before
// its first request; every document then gets the page's current state from its first script.
void pageCreated(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer)
{
    pageContext(page);
    g_signal_connect(page, "user-message-received", G_CALLBACK(pageMessageReceived), nullptr);
    if (startingStates) {
        GVariantIter states;
        g_variant_iter_init(&states, startingStates);
        guint64 id = 0;
        GVariant* state = nullptr;
        while (g_variant_iter_next(&states, "{t@(m(bba(sa(sbsss)))b)}", &id, &state)) {
            if (id == webkit_web_page_get_id(page))
                applyPageState(page, state, false);
            g_variant_unref(state);
        }
    }
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(WebKitWebProcessExtension* extension,
                                                                                      GVariant* start)
{
    if (start && g_variant_is_of_type(start, G_VARIANT_TYPE(kit::gtk::ProcessStartFormat))) {
        const char* secret = nullptr;
        g_variant_get(start, "(&s@a{t(m(bba(sa(sbsss)))b)})", &secret, &startingStates);
        pageStateSecret = secret;
    }
    gestureWorld = webkit_script_world_new();
    g_signal_connect(extension, "page-created", G_CALLBACK(pageCreated), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(windowObjectCleared), nullptr);
}
