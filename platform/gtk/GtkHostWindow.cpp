#include "platform/gtk/GtkHostWindow.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/foundation/Unique.h"
#include "platform/gtk/GRef.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace kit::gtk {
namespace {

// While the window is not on screen there is no frame clock; this often is enough for pages that load
// in the background and for tools that ask where a page is.
constexpr unsigned unpresentedIntervalMilliseconds = 50;

// Shown only while the view and every ancestor up to its window are visible.
bool isReallyVisible(const View& view)
{
    if (!view.window())
        return false;
    for (auto at = view.shared_from_this(); at; at = at->superview()) {
        if (at->isHidden() || at->alpha() < 0.01)
            return false;
    }
    return true;
}

int toPixels(double points)
{
    return static_cast<int>(std::lround(points));
}

}  // namespace

struct GtkHostWindow::State {
    struct Placed {
        GRef<GtkWidget> widget;
        std::weak_ptr<View> view;
        std::optional<Rect> shown;
    };

    // GTK owns toplevel windows; destroying it is how the app lets go of one.
    Unique<GtkWindow, gtk_window_destroy> window;
    GtkFixed* fixed = nullptr;
    std::vector<Placed> placed;
    Size size;
    guint tick = 0;
    guint timer = 0;

    Placed* find(GtkWidget* widget)
    {
        auto found = std::find_if(placed.begin(), placed.end(), [&](const Placed& p) { return p.widget.get() == widget; });
        return found == placed.end() ? nullptr : &*found;
    }
};

std::shared_ptr<GtkHostWindow> GtkHostWindow::create(bool present, const std::string& title)
{
    std::shared_ptr<GtkHostWindow> host(new GtkHostWindow());
    auto& state = *(host->state_ = std::make_unique<State>());
    state.window.reset(GTK_WINDOW(gtk_window_new()));
    gtk_window_set_title(state.window.get(), title.c_str());
    state.fixed = GTK_FIXED(gtk_fixed_new());
    gtk_window_set_child(state.window.get(), GTK_WIDGET(state.fixed));
    // Closing the window ends the app, as leaving it does on the phone.
    g_signal_connect(state.window.get(), "close-request", G_CALLBACK(+[](GtkWindow*, gpointer) -> gboolean {
        Application::shared().terminate();
        return TRUE;
    }), nullptr);

    auto* self = host.get();
    state.tick = gtk_widget_add_tick_callback(GTK_WIDGET(state.window.get()), +[](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
        static_cast<GtkHostWindow*>(data)->layout();
        return G_SOURCE_CONTINUE;
    }, self, nullptr);
    state.timer = g_timeout_add(unpresentedIntervalMilliseconds, +[](gpointer data) -> gboolean {
        auto* host = static_cast<GtkHostWindow*>(data);
        if (!host->isPresented())
            host->layout();
        return G_SOURCE_CONTINUE;
    }, self);

    host->layout();
    if (present)
        gtk_window_present(state.window.get());
    return host;
}

GtkHostWindow::~GtkHostWindow()
{
    if (!state_)
        return;
    g_source_remove(state_->timer);
    gtk_widget_remove_tick_callback(GTK_WIDGET(state_->window.get()), state_->tick);
    for (auto& placed : state_->placed)
        gtk_fixed_remove(state_->fixed, placed.widget.get());
    state_->placed.clear();
}

void GtkHostWindow::place(GtkWidget* widget, std::weak_ptr<View> view)
{
    if (state_->find(widget))
        return;
    state_->placed.push_back({GRef<GtkWidget>::retain(widget), std::move(view), std::nullopt});
    gtk_widget_set_visible(widget, FALSE);
    gtk_fixed_put(state_->fixed, widget, 0, 0);
    layout();
}

void GtkHostWindow::remove(GtkWidget* widget)
{
    auto& placed = state_->placed;
    auto found = std::find_if(placed.begin(), placed.end(), [&](const State::Placed& p) { return p.widget.get() == widget; });
    if (found == placed.end())
        return;
    gtk_fixed_remove(state_->fixed, widget);
    placed.erase(found);
}

void GtkHostWindow::layout()
{
    const Rect screen = Screen::mainScreen().bounds();
    if (screen.size != state_->size) {
        state_->size = screen.size;
        gtk_window_set_default_size(state_->window.get(), toPixels(screen.width()), toPixels(screen.height()));
        gtk_widget_set_size_request(GTK_WIDGET(state_->fixed), toPixels(screen.width()), toPixels(screen.height()));
    }
    for (auto& placed : state_->placed) {
        auto view = placed.view.lock();
        std::optional<Rect> frame;
        if (view && isReallyVisible(*view)) {
            const Rect inWindow = view->convertRectTo(view->bounds(), nullptr);
            if (!inWindow.isEmpty())
                frame = inWindow;
        }
        if (frame == placed.shown)
            continue;
        GtkWidget* widget = placed.widget.get();
        if (frame) {
            gtk_fixed_move(state_->fixed, widget, toPixels(frame->minX()), toPixels(frame->minY()));
            gtk_widget_set_size_request(widget, std::max(1, toPixels(frame->width())), std::max(1, toPixels(frame->height())));
        }
        gtk_widget_set_visible(widget, frame.has_value());
        placed.shown = frame;
    }
}

bool GtkHostWindow::isPresented() const
{
    return gtk_widget_get_mapped(GTK_WIDGET(state_->window.get()));
}

std::optional<Rect> GtkHostWindow::shownFrame(GtkWidget* widget) const
{
    const auto* placed = state_->find(widget);
    return placed ? placed->shown : std::nullopt;
}

}  // namespace kit::gtk
