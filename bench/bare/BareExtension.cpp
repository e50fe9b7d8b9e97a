// The floor under a page's call of a bound method: a web-process extension that binds one object,
// "Bare", whose method "answer" returns "ios" (made once per document), into each main-frame document,
// and keeps the document's script context, nothing else.

#include <webkit/webkit-web-process-extension.h>

namespace {

JSCContext* kept = nullptr;
JSCValue* answered = nullptr;

JSCValue* answer(gpointer)
{
    return static_cast<JSCValue*>(g_object_ref(answered));
}

void windowObjectCleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer)
{
    if (!webkit_frame_is_main_frame(frame))
        return;
    if (kept) {
        g_object_unref(answered);
        g_object_unref(kept);
    }
    kept = webkit_frame_get_js_context_for_script_world(frame, world);
    answered = jsc_value_new_string(kept, "ios");
    JSCValue* object = jsc_value_new_object(kept, nullptr, nullptr);
    JSCValue* function = jsc_value_new_function(kept, "answer", G_CALLBACK(answer), nullptr, nullptr, JSC_TYPE_VALUE, 0);
    jsc_value_object_set_property(object, "answer", function);
    jsc_context_set_value(kept, "Bare", object);
    g_object_unref(function);
    g_object_unref(object);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize(WebKitWebProcessExtension*)
{
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(windowObjectCleared), nullptr);
}
