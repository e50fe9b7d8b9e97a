// The floor under the presenter's frame time: a GTK window of the phone's size holding one WebKit web
// view on the page given, the window redrawn every frame. Once the page has loaded and settled it times FRAMES
// frames with the frame clock (start of painting to its end, and the interval between frames), prints
// "PAINT_MS INTERVAL_MS" per frame, and ends.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Timing {
    GtkWidget* view = nullptr;
    int wanted = 0;
    int frames = 0;
    bool timing = false;
    gint64 paintStarted = 0;
    gint64 firstFrame = 0;
    gint64 lastFrame = 0;
    double paintSeconds = 0;
    GMainLoop* loop = nullptr;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s ADDRESS WIDTH HEIGHT FRAMES\n", argv[0]);
        return 2;
    }
    if (!gtk_init_check()) {
        std::fprintf(stderr, "%s: no display\n", argv[0]);
        return 1;
    }
    Timing timing;
    timing.wanted = std::atoi(argv[4]);
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
    timing.view = webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(window), timing.view);
    g_signal_connect(timing.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED)
            g_timeout_add(1000, +[](gpointer data) -> gboolean {
                static_cast<Timing*>(data)->timing = true;
                return G_SOURCE_REMOVE;
            }, data);
    }), &timing);
    // The window is drawn again every frame, as the app's is while the button moves; the page's own
    // picture is redrawn when the page changes it.
    gtk_widget_add_tick_callback(window, +[](GtkWidget* window, GdkFrameClock*, gpointer) -> gboolean {
        gtk_widget_queue_draw(window);
        return G_SOURCE_CONTINUE;
    }, nullptr, nullptr);
    g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* window, gpointer data) {
        GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
        g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
            static_cast<Timing*>(data)->paintStarted = g_get_monotonic_time();
        }), data);
        g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
            auto& timing = *static_cast<Timing*>(data);
            if (!timing.timing)
                return;
            const gint64 now = g_get_monotonic_time();
            if (timing.frames == 0)
                timing.firstFrame = now;
            else
                timing.paintSeconds += static_cast<double>(now - timing.paintStarted) / G_USEC_PER_SEC;
            timing.lastFrame = now;
            if (++timing.frames > timing.wanted)
                g_main_loop_quit(timing.loop);
        }), data);
    }), &timing);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(timing.view), argv[1]);
    gtk_window_present(GTK_WINDOW(window));
    timing.loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(timing.loop);
    g_main_loop_unref(timing.loop);
    const double frames = timing.wanted;
    std::printf("%.3f %.3f\n", timing.paintSeconds / frames * 1000,
                static_cast<double>(timing.lastFrame - timing.firstFrame) / G_USEC_PER_SEC / frames * 1000);
    return 0;
}
