// Talvenor's web-process extension, loaded by WebKit into every web process of the engine's context.
// It captures the script context of each new main-frame document and tells the page's view about it;
// binding native objects into that context builds on this. Runs on the web process's main thread.

#include <gmodule.h>
#include <webkit/webkit-web-process-extension.h>

#include <cstdint>
#include <utility>

#include "platform/gtk/GRef.h"
#include "platform/gtk/extension/ScriptContextMessage.h"

namespace {

using kit::gtk::GRef;

// What the extension keeps for one page: the main frame's current script context. Holding the
// wrapper keeps later bound calls cheap (dropping it makes each call rebuild it, about five times the
// cost); it is let go when the page's next document replaces it.
struct PageContext {
    GRef<JSCContext> context;
    std::uint64_t serial = 0;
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
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize(WebKitWebProcessExtension* extension)
{
    g_signal_connect(extension, "page-created", G_CALLBACK(pageCreated), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(windowObjectCleared), nullptr);
}
