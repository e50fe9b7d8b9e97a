// The floor under a page's call of a bound method, timed by the page: one WebKit web view whose web
// process loads only the bare extension (the directory given), a page that calls Bare.answer() 20,000
// times in a row, seven times; prints the nanoseconds per call of each round, one per line.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>

namespace {

constexpr int rounds = 7;
constexpr const char* timing = "(() => { const n = 20000; const t0 = performance.now(); for (let i = 0; i < n; ++i) "
                               "Bare.answer(); return (performance.now() - t0) * 1e6 / n; })()";

struct Run {
    WebKitWebView* view = nullptr;
    GMainLoop* loop = nullptr;
    int round = 0;
    int status = 0;
};

void timeOnce(Run* run);

void timed(GObject* view, GAsyncResult* result, gpointer data)
{
    auto* run = static_cast<Run*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (!value) {
        std::fprintf(stderr, "bare bound call: %s\n", error->message);
        g_error_free(error);
        run->status = 1;
        g_main_loop_quit(run->loop);
        return;
    }
    std::printf("%.1f\n", jsc_value_to_double(value));
    g_object_unref(value);
    if (++run->round < rounds)
        timeOnce(run);
    else
        g_main_loop_quit(run->loop);
}

void timeOnce(Run* run)
{
    webkit_web_view_evaluate_javascript(run->view, timing, -1, nullptr, nullptr, nullptr, timed, run);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s EXTENSIONS_DIRECTORY\n", argv[0]);
        return 2;
    }
    if (!gtk_init_check()) {
        std::fprintf(stderr, "%s: no display\n", argv[0]);
        return 1;
    }
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_set_web_process_extensions_directory(context, argv[1]);
    Run run;
    run.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    g_object_ref_sink(run.view);
    run.loop = g_main_loop_new(nullptr, FALSE);
    g_signal_connect(run.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED)
            timeOnce(static_cast<Run*>(data));
    }), &run);
    webkit_web_view_load_html(run.view, "<!doctype html><title>bare</title><p>bare", "http://127.0.0.1/");
    g_main_loop_run(run.loop);
    g_object_unref(run.view);
    g_object_unref(context);
    g_main_loop_unref(run.loop);
    return run.status;
}
