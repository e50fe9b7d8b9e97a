#include "platform/gtk/GtkHostWindow.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/foundation/GRef.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Unique.h"
#include "platform/gtk/GtkPointerEvents.h"
#include "platform/gtk/GtkScrollEvents.h"
#include "platform/gtk/GtkTextInput.h"
#include "platform/gtk/GtkViewCanvas.h"
#include "platform/gtk/GtkViewTreeSnapshot.h"
#include "platform/gtk/X11ApplicationId.h"
#include "platform/gtk/X11Keyboard.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace kit::gtk {
namespace {

// While the window is not on screen there is no frame clock; this often is enough for pages that load
// in the background and for tools that ask where a page is. On screen, it is how often the window
// looks for a new key window to show.
constexpr unsigned unpresentedIntervalMilliseconds = 50;
// The status bar's clock shows minutes.
constexpr unsigned clockIntervalSeconds = 20;
// Room the desktop keeps for its panels and the window's title bar.
constexpr double desktopMargin = 80;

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

}  // namespace

struct GtkHostWindow::State {
    struct Placed {
        GRef<GtkWidget> widget;
        std::weak_ptr<View> view;
        std::optional<Rect> shown;
    };

    // GTK owns toplevel windows; destroying it is how the app lets go of one.
    Unique<GtkWindow, gtk_window_destroy> window;
    GtkWidget* canvas = nullptr;
    std::vector<Placed> placed;
    Size size;
    double fit = 1;
    std::weak_ptr<Window> observed;
    std::unique_ptr<GtkTextInput> textInput;
    TouchTarget touching = TouchTarget::none;
    bool minimized = false;
    std::uint64_t frames = 0;
    // When the frame clock's current frame began painting, and how many frames had been drawn then.
    gint64 paintStarted = 0;
    std::uint64_t framesAtPaintStart = 0;
    double drawingSeconds = 0;
    // Who waits for a frame, with the frame count when they asked.
    std::vector<std::pair<std::uint64_t, std::function<void()>>> waitingForFrame;
    GtkHostWindow* owner = nullptr;
    // The next frame's tick, while one is asked for.
    guint tick = 0;
    guint timer = 0;
    guint clock = 0;

    Placed* find(GtkWidget* widget)
    {
        auto found = std::find_if(placed.begin(), placed.end(), [&](const Placed& p) { return p.widget.get() == widget; });
        return found == placed.end() ? nullptr : &*found;
    }

    GtkWidget* pageShowing(const View& view)
    {
        for (auto& entry : placed) {
            if (entry.shown && entry.view.lock().get() == &view)
                return entry.widget.get();
        }
        return nullptr;
    }

    // The phone as large as it is, unless the desktop is smaller.
    double fitFor(const Size& points) const
    {
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window.get()));
        GListModel* monitors = gdk_display_get_monitors(display);
        if (g_list_model_get_n_items(monitors) == 0 || points.width <= 0 || points.height <= 0)
            return 1;
        const auto monitor = GRef<GdkMonitor>::adopt(GDK_MONITOR(g_list_model_get_item(monitors, 0)));
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor.get(), &area);
        return std::clamp(std::min((area.width - desktopMargin) / points.width, (area.height - desktopMargin) / points.height),
                          0.25, 1.0);
    }

    void draw(GtkSnapshot* snapshot)
    {
        auto root = Window::keyWindow();
        if (root && root->isHidden())
            root = nullptr;
        const auto lookup = [this](const View& view) { return pageShowing(view); };
        GtkViewTreeSnapshot(canvas, fit, size, lookup).draw(snapshot, root.get());
        if (root)
            root->didDisplay();
        if (textInput)
            textInput->followCaret();
        ++frames;
    }

    void allocateChildren()
    {
        for (auto& entry : placed) {
            if (!entry.shown)
                continue;
            const Rect& frame = *entry.shown;
            graphene_point_t corner;
            graphene_point_init(&corner, static_cast<float>(frame.minX() * fit), static_cast<float>(frame.minY() * fit));
            GskTransform* transform = gsk_transform_translate(nullptr, &corner);
            transform = gsk_transform_scale(transform, static_cast<float>(fit), static_cast<float>(fit));
            gtk_widget_allocate(entry.widget.get(), std::max(1, static_cast<int>(std::lround(frame.width()))),
                                std::max(1, static_cast<int>(std::lround(frame.height()))), -1, transform);
        }
    }

    // The key window tells the canvas when it must be drawn again.
    void observeKeyWindow()
    {
        auto key = Window::keyWindow();
        if (key == observed.lock())
            return;
        if (auto old = observed.lock()) {
            old->setDisplayObserver(nullptr);
            old->setFirstResponderObserver(nullptr);
        }
        observed = key;
        if (key) {
            key->setDisplayObserver([this] { scheduleFrame(); });
            key->setFirstResponderObserver([this] { textInput->firstResponderChanged(); });
        }
        if (textInput)
            textInput->firstResponderChanged();
        scheduleFrame();
    }

    // The next frame takes every page's place again before it draws. Frames are asked for only when
    // something changed, so an idle app does not wake up for every frame of the display.
    void scheduleFrame()
    {
        gtk_widget_queue_draw(canvas);
        if (tick)
            return;
        tick = gtk_widget_add_tick_callback(canvas, +[](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
            auto* state = static_cast<State*>(data);
            state->tick = 0;
            // The pages go where kit's layout pass puts their views in this frame, not the last one.
            if (auto key = Window::keyWindow())
                key->layoutIfNeeded();
            state->owner->layout();
            return G_SOURCE_REMOVE;
        }, this, nullptr);
    }

    // Those who asked before the frame just painted was drawn are told, outside the frame clock's paint.
    void tellFrameDrawn()
    {
        auto waiting = std::stable_partition(waitingForFrame.begin(), waitingForFrame.end(),
                                             [this](const auto& entry) { return entry.first >= frames; });
        for (auto entry = waiting; entry != waitingForFrame.end(); ++entry)
            MainQueue::async(std::move(entry->second));
        waitingForFrame.erase(waiting, waitingForFrame.end());
    }

    void minimizedChanged(bool nowMinimized)
    {
        if (nowMinimized == minimized)
            return;
        minimized = nowMinimized;
        if (minimized)
            Application::shared().enterBackground();
        else
            Application::shared().enterForeground();
    }
};

std::shared_ptr<GtkHostWindow> GtkHostWindow::create(bool present, const std::string& title)
{
    std::shared_ptr<GtkHostWindow> host(new GtkHostWindow());
    auto& state = *(host->state_ = std::make_unique<State>());
    state.window.reset(GTK_WINDOW(gtk_window_new()));
    gtk_window_set_title(state.window.get(), title.c_str());
    // A phone's screen has one size; the window follows it (and its turns) instead of the user.
    gtk_window_set_resizable(state.window.get(), FALSE);
    state.canvas = newViewCanvas();
    gtk_window_set_child(state.window.get(), state.canvas);
    auto* self = host.get();
    auto& hooks = viewCanvasHooks(state.canvas);
    hooks.allocateChildren = [&state] { state.allocateChildren(); };
    hooks.snapshot = [&state](GtkSnapshot* snapshot) { state.draw(snapshot); };
    GtkPointerEvents::attach(state.canvas, [self](TouchPhase phase, const Point& point) { return self->touch(phase, point); },
                             [&state] { return state.fit; });
    GtkScrollEvents::attach(state.canvas, [self](const Point& point, const Point& delta) { return self->scroll(point, delta); },
                            [&state] { return state.fit; });
    GtkPointerEvents::attachKeys(state.canvas);
    state.textInput = std::make_unique<GtkTextInput>(state.canvas, [&state] { return state.fit; });

    // Closing the window ends the app, as leaving it does on the phone.
    g_signal_connect(state.window.get(), "close-request", G_CALLBACK(+[](GtkWindow*, gpointer) -> gboolean {
        Application::shared().terminate();
        return TRUE;
    }), nullptr);
    g_signal_connect(state.window.get(), "realize", G_CALLBACK(+[](GtkWidget* window, gpointer data) {
        // Iconified is the phone's background; restored, its foreground.
        g_signal_connect(gtk_native_get_surface(GTK_NATIVE(window)), "notify::state", G_CALLBACK(+[](GObject* surface, GParamSpec*, gpointer data) {
            const bool minimized = gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED;
            static_cast<State*>(data)->minimizedChanged(minimized);
        }), data);
        GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
        g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
            auto* state = static_cast<State*>(data);
            state->paintStarted = g_get_monotonic_time();
            state->framesAtPaintStart = state->frames;
        }), data);
        g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
            auto* state = static_cast<State*>(data);
            if (state->frames != state->framesAtPaintStart && state->paintStarted)
                state->drawingSeconds += static_cast<double>(g_get_monotonic_time() - state->paintStarted) / G_USEC_PER_SEC;
            state->tellFrameDrawn();
        }), data);
    }), &state);

    state.owner = self;
    state.timer = g_timeout_add(unpresentedIntervalMilliseconds, +[](gpointer data) -> gboolean {
        auto* host = static_cast<GtkHostWindow*>(data);
        if (!host->isPresented())
            host->layout();
        else
            host->state_->observeKeyWindow();
        return G_SOURCE_CONTINUE;
    }, self);
    state.clock = g_timeout_add_seconds(clockIntervalSeconds, +[](gpointer data) -> gboolean {
        gtk_widget_queue_draw(static_cast<GtkWidget*>(data));
        return G_SOURCE_CONTINUE;
    }, state.canvas);

    host->layout();
    if (present)
        host->present();
    return host;
}

GtkHostWindow::~GtkHostWindow()
{
    if (!state_)
        return;
    // The window may outlive this for a moment inside GTK; its signals must not reach the state.
    GtkWidget* window = GTK_WIDGET(state_->window.get());
    g_signal_handlers_disconnect_by_data(window, state_.get());
    if (gtk_widget_get_realized(window)) {
        g_signal_handlers_disconnect_by_data(gtk_native_get_surface(GTK_NATIVE(window)), state_.get());
        g_signal_handlers_disconnect_by_data(gtk_widget_get_frame_clock(window), state_.get());
    }
    g_source_remove(state_->timer);
    g_source_remove(state_->clock);
    if (state_->tick)
        gtk_widget_remove_tick_callback(state_->canvas, state_->tick);
    if (auto observed = state_->observed.lock()) {
        observed->setDisplayObserver(nullptr);
        observed->setFirstResponderObserver(nullptr);
    }
    for (auto& placed : state_->placed)
        gtk_widget_unparent(placed.widget.get());
    state_->placed.clear();
    viewCanvasHooks(state_->canvas) = {};
}

void GtkHostWindow::place(GtkWidget* widget, std::weak_ptr<View> view)
{
    if (state_->find(widget))
        return;
    state_->placed.push_back({GRef<GtkWidget>::retain(widget), std::move(view), std::nullopt});
    gtk_widget_set_visible(widget, FALSE);
    gtk_widget_set_parent(widget, state_->canvas);
    layout();
}

void GtkHostWindow::remove(GtkWidget* widget)
{
    auto& placed = state_->placed;
    auto found = std::find_if(placed.begin(), placed.end(), [&](const State::Placed& p) { return p.widget.get() == widget; });
    if (found == placed.end())
        return;
    gtk_widget_unparent(widget);
    placed.erase(found);
    gtk_widget_queue_draw(state_->canvas);
}

void GtkHostWindow::layout()
{
    auto& state = *state_;
    const Rect screen = Screen::mainScreen().bounds();
    if (screen.size != state.size) {
        state.size = screen.size;
        state.fit = state.fitFor(screen.size);
        setViewCanvasSize(state.canvas, static_cast<int>(std::lround(screen.width() * state.fit)),
                          static_cast<int>(std::lround(screen.height() * state.fit)));
    }
    state.observeKeyWindow();
    bool moved = false;
    for (auto& placed : state.placed) {
        auto view = placed.view.lock();
        std::optional<Rect> frame;
        if (view && isReallyVisible(*view)) {
            const Rect inWindow = view->convertRectTo(view->bounds(), nullptr);
            if (!inWindow.isEmpty())
                frame = inWindow;
        }
        if (frame == placed.shown)
            continue;
        gtk_widget_set_visible(placed.widget.get(), frame.has_value());
        placed.shown = frame;
        moved = true;
    }
    if (moved) {
        gtk_widget_queue_allocate(state.canvas);
        gtk_widget_queue_draw(state.canvas);
    }
}

void GtkHostWindow::present()
{
    gtk_window_present(state_->window.get());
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

TouchTarget GtkHostWindow::touch(TouchPhase phase, const Point& point)
{
    auto& state = *state_;
    auto root = Window::keyWindow();
    if (phase == TouchPhase::began) {
        if (state.touching != TouchTarget::none || !root)
            return TouchTarget::none;
        root->layoutIfNeeded();
        auto hit = root->hitTest(point);
        if (!hit)
            return TouchTarget::none;
        GtkWidget* page = state.pageShowing(*hit);
        state.touching = page ? TouchTarget::page : TouchTarget::view;
        // A touch on a page gives it the keyboard; one on kit's views gives it to the canvas, where the
        // first responder gets what is typed.
        gtk_widget_grab_focus(page ? page : state.canvas);
    }
    const TouchTarget target = state.touching;
    if (target == TouchTarget::none || !root)
        return TouchTarget::none;
    if (phase == TouchPhase::ended || phase == TouchPhase::cancelled)
        state.touching = TouchTarget::none;
    root->sendTouch(phase, point);
    return target;
}

bool GtkHostWindow::scroll(const Point& point, const Point& delta)
{
    auto root = Window::keyWindow();
    if (!root)
        return false;
    root->layoutIfNeeded();
    auto hit = root->hitTest(point);
    if (!hit || state_->pageShowing(*hit))
        return false;
    return root->sendScroll(point, delta);
}

void GtkHostWindow::setApplication(GtkApplication* application)
{
    gtk_window_set_application(state_->window.get(), application);
    // The window is shown as the engine starts, before the app is on the bus.
    if (application)
        announceApplicationId(state_->window.get(), g_application_get_application_id(G_APPLICATION(application)));
}

bool GtkHostWindow::pressKeysThroughTheDisplay(const std::vector<std::string>& keysyms)
{
    return kit::gtk::pressKeysThroughTheDisplay(state_->window.get(), keysyms);
}

double GtkHostWindow::fitScale() const
{
    return state_->fit;
}

Size GtkHostWindow::presentedSize() const
{
    if (!isPresented())
        return {};
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(state_->window.get()));
    return {static_cast<double>(gdk_surface_get_width(surface)), static_cast<double>(gdk_surface_get_height(surface))};
}

std::uint64_t GtkHostWindow::framesDrawn() const
{
    return state_->frames;
}

double GtkHostWindow::drawingSeconds() const
{
    return state_->drawingSeconds;
}

void GtkHostWindow::afterNextFrame(std::function<void()> drawn)
{
    state_->waitingForFrame.emplace_back(state_->frames, std::move(drawn));
    state_->scheduleFrame();
}

Status GtkHostWindow::writePNG(const std::filesystem::path& file, double scale)
{
    if (!isPresented())
        return Status::failure("the window is not shown, so there is nothing to take a picture of");
    auto& state = *state_;
    layout();
    GtkSnapshot* snapshot = gtk_snapshot_new();
    const double zoom = scale / state.fit;
    gtk_snapshot_scale(snapshot, static_cast<float>(zoom), static_cast<float>(zoom));
    state.draw(snapshot);
    const Unique<GskRenderNode, gsk_render_node_unref> node(gtk_snapshot_free_to_node(snapshot));
    if (!node)
        return Status::failure("the window drew nothing");
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(state.window.get()));
    graphene_rect_t viewport;
    graphene_rect_init(&viewport, 0, 0, static_cast<float>(state.size.width * scale), static_cast<float>(state.size.height * scale));
    const auto texture = GRef<GdkTexture>::adopt(gsk_renderer_render_texture(renderer, node.get(), &viewport));
    if (!texture || !gdk_texture_save_to_png(texture.get(), file.c_str()))
        return Status::failure("could not write " + file.string());
    return Done{};
}

}  // namespace kit::gtk
