// The web peer of Talvenor's React Native host, as a developer would ship the same app on Linux today:
// the benchmarks' lobby built with React Native for Web, in a bare GTK4 window of the phone's size
// (375 x 812) holding one WebKitGTK web view. The page tells the window through its script message
// handler "bench" once its first screen has rendered (and of each change the benchmarks wait for);
// the first screen counts as drawn at the next frame the window paints after that.
//   ADDRESS                   ends at that first frame (the cold start and its peak memory)
//   ADDRESS --stay FILE       creates FILE at that frame and runs on until SIGTERM (memory at the first screen)
//   ADDRESS --events [--every-frame]
//                             runs until SIGTERM, printing "origin X Y" (the web view's top left in the
//                             window's X window) once it is shown, then "frame T" for each frame painted
//                             and "page T JSON" for each message of the page, T in microseconds of the
//                             monotonic clock. --every-frame draws the window every frame, as a display
//                             refreshes.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Peer {
    GtkWidget* window = nullptr;
    GtkWidget* view = nullptr;
    GMainLoop* loop = nullptr;
    bool events = false;
    const char* stayFile = nullptr;
    bool firstScreenRendered = false;
    bool firstScreenDrawn = false;
    bool originTold = false;
};

void tellOrigin(Peer& peer)
{
    double x = 0, y = 0, surfaceX = 0, surfaceY = 0;
    if (peer.originTold || !gtk_widget_translate_coordinates(peer.view, peer.window, 0, 0, &x, &y))
        return;
    gtk_native_get_surface_transform(GTK_NATIVE(peer.window), &surfaceX, &surfaceY);
    std::printf("origin %.0f %.0f\n", x + surfaceX, y + surfaceY);
    peer.originTold = true;
}

void afterPaint(GdkFrameClock*, gpointer data)
{
    auto& peer = *static_cast<Peer*>(data);
    if (peer.events) {
        tellOrigin(peer);
        std::printf("frame %lld\n", static_cast<long long>(g_get_monotonic_time()));
        return;
    }
    if (!peer.firstScreenRendered || peer.firstScreenDrawn)
        return;
    peer.firstScreenDrawn = true;
    if (!peer.stayFile) {
        g_main_loop_quit(peer.loop);
        return;
    }
    if (std::FILE* file = std::fopen(peer.stayFile, "w"))
        std::fclose(file);
}

void pageMessage(WebKitUserContentManager*, JSCValue* message, gpointer data)
{
    auto& peer = *static_cast<Peer*>(data);
    char* text = jsc_value_to_string(message);
    if (peer.events)
        std::printf("page %lld %s\n", static_cast<long long>(g_get_monotonic_time()), text);
    if (!peer.firstScreenRendered && std::strstr(text, "\"type\":\"drawn\"")) {
        peer.firstScreenRendered = true;
        gtk_widget_queue_draw(peer.window);
    }
    g_free(text);
}

}  // namespace

int main(int argc, char** argv)
{
    Peer peer;
    bool everyFrame = false;
    bool understood = argc >= 2;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stay") == 0 && i + 1 < argc)
            peer.stayFile = argv[++i];
        else if (std::strcmp(argv[i], "--events") == 0)
            peer.events = true;
        else if (std::strcmp(argv[i], "--every-frame") == 0)
            everyFrame = true;
        else
            understood = false;
    }
    if (!understood) {
        std::fprintf(stderr, "usage: %s ADDRESS [--stay FILE | --events [--every-frame]]\n", argv[0]);
        return 2;
    }
    if (!gtk_init_check()) {
        std::fprintf(stderr, "%s: no display\n", argv[0]);
        return 1;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    peer.window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(peer.window), "react-native-web");
    gtk_window_set_default_size(GTK_WINDOW(peer.window), 375, 812);
    gtk_window_set_resizable(GTK_WINDOW(peer.window), FALSE);
    peer.view = webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(peer.window), peer.view);
    WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(peer.view));
    webkit_user_content_manager_register_script_message_handler(scripts, "bench", nullptr);
    g_signal_connect(scripts, "script-message-received::bench", G_CALLBACK(pageMessage), &peer);
    g_signal_connect(peer.window, "realize", G_CALLBACK(+[](GtkWidget* window, gpointer data) {
        g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint", G_CALLBACK(afterPaint), data);
    }), &peer);
    if (everyFrame)
        gtk_widget_add_tick_callback(peer.window, +[](GtkWidget* window, GdkFrameClock*, gpointer) -> gboolean {
            gtk_widget_queue_draw(window);
            return G_SOURCE_CONTINUE;
        }, nullptr, nullptr);
    peer.loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGTERM, +[](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    }, peer.loop);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(peer.view), argv[1]);
    gtk_window_present(GTK_WINDOW(peer.window));
    g_main_loop_run(peer.loop);
    g_main_loop_unref(peer.loop);
    return 0;
}
