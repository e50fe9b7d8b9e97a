// The floor under the app's memory with a game page open: a GTK window holding one WebKit web view that
// loads the page given, and nothing else. With CYCLES, that many pages are first opened in the window
// one after another, each in a new view sharing the first view's web process, and closed once loaded
// (CYCLE_ADDRESS, by default the page given, with "?cycle=N" added). It runs until it is stopped.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Cycling {
    GtkWindow* window;
    WebKitWebView* page;
    std::string address;
    int left;
    std::string cycleAddress;
};

void openNext(Cycling* cycling);

void cycleLoaded(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    // Closed outside the view's own signal.
    g_idle_add(+[](gpointer data) -> gboolean {
        openNext(static_cast<Cycling*>(data));
        return G_SOURCE_REMOVE;
    }, data);
}

void openNext(Cycling* cycling)
{
    if (cycling->left == 0) {
        // Replacing the window's child closes the last cycle's view.
        gtk_window_set_child(cycling->window, GTK_WIDGET(cycling->page));
        webkit_web_view_load_uri(cycling->page, cycling->address.c_str());
        return;
    }
    const std::string address = cycling->cycleAddress + "?cycle=" + std::to_string(cycling->left--);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", cycling->page, nullptr));
    g_signal_connect(view, "load-changed", G_CALLBACK(cycleLoaded), cycling);
    gtk_window_set_child(cycling->window, GTK_WIDGET(view));
    webkit_web_view_load_uri(view, address.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s ADDRESS [CYCLES [CYCLE_ADDRESS]]\n", argv[0]);
        return 2;
    }
    if (!gtk_init_check()) {
        std::fprintf(stderr, "%s: no display\n", argv[0]);
        return 1;
    }
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 375, 812);
    auto* page = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
    Cycling cycling{GTK_WINDOW(window), page, argv[1], argc >= 3 ? std::atoi(argv[2]) : 0, argv[argc == 4 ? 3 : 1]};
    if (cycling.left > 0)
        webkit_web_view_load_uri(page, "about:blank");
    openNext(&cycling);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}
