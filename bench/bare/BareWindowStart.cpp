// The floor under the app's cold start to its lobby drawn in the window: a GTK4 window of the phone's
// size with one WebKit web view showing a line of HTML. It ends at the first frame the window paints
// after the page has loaded.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>

namespace {

struct Start {
    GtkWidget* window = nullptr;
    bool loaded = false;
    GMainLoop* loop = nullptr;
};

}  // namespace

int main()
{
    if (!gtk_init_check()) {
        std::fprintf(stderr, "bare window start: no display\n");
        return 1;
    }
    Start start;
    GtkWidget* window = start.window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 375, 812);
    GtkWidget* view = webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED) {
            auto& start = *static_cast<Start*>(data);
            start.loaded = true;
            gtk_widget_queue_draw(start.window);
        }
    }), &start);
    g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* window, gpointer data) {
        g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
            auto& start = *static_cast<Start*>(data);
            if (start.loaded)
                g_main_loop_quit(start.loop);
        }), data);
    }), &start);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>lobby</p>", nullptr);
    gtk_window_present(GTK_WINDOW(window));
    start.loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(start.loop);
    g_main_loop_unref(start.loop);
    return 0;
}
