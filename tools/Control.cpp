#include "tools/Control.h"

#include <gio/gio.h>

#include <map>

#include <fmt/format.h>

#include "platform/foundation/GRef.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TypeName.h"
#include "platform/foundation/Value.h"
#include "platform/gtk/GtkHostWindow.h"
#include "platform/render/Renderer.h"
#include "platform/script/views/ReactView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tools/Gestures.h"
#include "tools/Trace.h"

namespace {

// GDBus checks incoming calls against this description and turns away unknown methods and wrong
// argument types itself. The type strings in State's g_variant_get and g_variant_new calls have to
// match it: Tap's two "d" arguments are read as (dd). A method added here also needs a branch in
// State::call, or its callers get no answer.
constexpr char introspection[] = R"(<node>
  <interface name="org.talvenor.Control1">
    <method name="Tap"><arg name="x" type="d" direction="in"/><arg name="y" type="d" direction="in"/></method>
    <method name="Drag">
      <arg name="x1" type="d" direction="in"/><arg name="y1" type="d" direction="in"/>
      <arg name="x2" type="d" direction="in"/><arg name="y2" type="d" direction="in"/>
    </method>
    <method name="Key"><arg name="name" type="s" direction="in"/><arg name="taken" type="b" direction="out"/></method>
    <method name="Rotate">
      <arg name="orientation" type="s" direction="in"/><arg name="interface" type="s" direction="out"/>
    </method>
    <method name="Screenshot"><arg name="path" type="s" direction="in"/></method>
    <method name="Tree"><arg name="json" type="s" direction="out"/></method>
    <method name="NavigationStack"><arg name="json" type="s" direction="out"/></method>
    <signal name="Event"><arg name="json" type="s"/></signal>
  </interface>
</node>)";

// D-Bus names errors with dotted names like those of interfaces, so a caller can tell OffScreen
// from UnknownKey without reading the message.
std::string errorName(const char* problem)
{
    return std::string(Control::interfaceName) + ".Error." + problem;
}

// The class without kit's namespace: "Window", "WKWebViewController".
template <typename Object> std::string className(const Object& object)
{
    std::string name = kit::typeNameOf(object);
    return name.starts_with("kit::") ? name.substr(5) : name;
}

kit::Value rectValue(const kit::Rect& rect)
{
    return {{"x", rect.minX()}, {"y", rect.minY()}, {"width", rect.width()}, {"height", rect.height()}};
}

// What a view shows as text, if it is a kind that shows one.
std::optional<std::string> textOf(const kit::View& view)
{
    if (const auto* button = dynamic_cast<const kit::Button*>(&view))
        return button->currentTitle();
    if (const auto* label = dynamic_cast<const kit::Label*>(&view))
        return label->text();
    // A password is not shown to whoever drives the app.
    if (const auto* field = dynamic_cast<const kit::TextField*>(&view))
        return field->isSecureTextEntry() ? std::nullopt : std::optional(field->text());
    return std::nullopt;
}

kit::Value treeOf(const kit::View& view)
{
    kit::Value node = {{"class", className(view)},
                       {"frame", rectValue(view.convertRectTo(view.bounds(), nullptr))},
                       {"hidden", view.isHidden()}};
    if (const auto text = textOf(view))
        node["text"] = *text;
    // The script's views say what their scripts know them by.
    if (const auto* react = dynamic_cast<const kit::ReactView*>(&view))
        node.update(react->description());
    kit::Value subviews = kit::Value::array();
    for (const auto& subview : view.subviews())
        subviews.push_back(treeOf(*subview));
    node["subviews"] = std::move(subviews);
    return node;
}

kit::Value controllerValue(const kit::ViewController& controller)
{
    kit::Value value = {{"class", className(controller)}};
    if (const auto title = controller.title())
        value["title"] = *title;
    return value;
}

// Without a key window or a root controller, `root` is null and both lists are empty. `stack` is
// also empty when the root is some other kind of controller.
kit::Value navigationStack()
{
    auto window = kit::Window::keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    kit::Value stack = kit::Value::array();
    if (auto navigation = std::dynamic_pointer_cast<kit::NavigationController>(root)) {
        for (const auto& controller : navigation->viewControllers())
            stack.push_back(controllerValue(*controller));
    }
    kit::Value presented = kit::Value::array();
    // Follows the chain of presentations upwards from the root: if the root presents A and A
    // presents B, the list is A, B.
    for (auto shown = root ? root->presentedViewController() : nullptr; shown; shown = shown->presentedViewController())
        presented.push_back(controllerValue(*shown));
    return {{"root", root ? kit::Value(className(*root)) : kit::Value()}, {"stack", stack}, {"presented", presented}};
}

std::optional<kit::Key> keyNamed(std::string name, bool& shift)
{
    shift = name.starts_with("shift+");
    if (shift)
        name = name.substr(6);
    static const std::map<std::string, kit::Key> keys = {
        {"left", kit::Key::left},   {"right", kit::Key::right}, {"up", kit::Key::up},        {"down", kit::Key::down},
        {"enter", kit::Key::enter}, {"space", kit::Key::space}, {"escape", kit::Key::escape},
        {"backspace", kit::Key::backspace}, {"delete", kit::Key::deleteForward}, {"home", kit::Key::home},
        {"end", kit::Key::end},     {"tab", kit::Key::tab}};
    const auto found = keys.find(name);
    return found == keys.end() ? std::nullopt : std::optional(found->second);
}

const std::map<std::string, kit::UIDeviceOrientation>& orientations()
{
    // "landscape" is a second name for the same value as "landscape-left". These are orientations
    // of the device, while the answer to Rotate names one of the interface, so the two words need
    // not agree.
    static const std::map<std::string, kit::UIDeviceOrientation> named
        = {{"portrait", kit::UIDeviceOrientationPortrait},
           {"upside-down", kit::UIDeviceOrientationPortraitUpsideDown},
           {"landscape", kit::UIDeviceOrientationLandscapeLeft},
           {"landscape-left", kit::UIDeviceOrientationLandscapeLeft},
           {"landscape-right", kit::UIDeviceOrientationLandscapeRight}};
    return named;
}

// Uses the words that Rotate accepts, but without the short form "landscape".
const char* interfaceOrientationName(kit::UIInterfaceOrientation orientation)
{
    switch (orientation) {
    case kit::UIInterfaceOrientationPortrait:
        return "portrait";
    case kit::UIInterfaceOrientationPortraitUpsideDown:
        return "upside-down";
    case kit::UIInterfaceOrientationLandscapeLeft:
        return "landscape-left";
    case kit::UIInterfaceOrientationLandscapeRight:
        return "landscape-right";
    default:
        return "unknown";
    }
}

}  // namespace

struct Control::State {
    kit::GRef<GDBusConnection> bus;
    std::string path;
    // Zero while nothing is registered, as GDBus hands out ids above zero.
    guint registration = 0;
    std::shared_ptr<kit::gtk::GtkHostWindow> host;
    std::shared_ptr<Trace> trace;

    // A point a finger can touch: inside the key window.
    bool onScreen(GDBusMethodInvocation* invocation, const kit::Point& point) const
    {
        // True leaves the invocation untouched. False means it has already been answered with an
        // error, so the caller must not answer it again.
        auto window = kit::Window::keyWindow();
        if (window && window->bounds().contains(point))
            return true;
        // Without a key window no point is on the screen, and the message gives the size of an
        // empty rectangle.
        const kit::Rect bounds = window ? window->bounds() : kit::Rect{};
        g_dbus_method_invocation_return_dbus_error(
            invocation, errorName("OffScreen").c_str(),
            fmt::format("the point ({}, {}) is off the screen, which is {} × {} points", point.x, point.y,
                        bounds.width(), bounds.height())
                .c_str());
        return false;
    }

    void call(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation)
    {
        if (method == "Tap") {
            kit::Point point;
            g_variant_get(parameters, "(dd)", &point.x, &point.y);
            // The empty answer is sent from the gesture's completion, so a caller that waits for
            // the reply knows the tap is over before it looks at the result.
            if (onScreen(invocation, point))
                gestures::tap(host, point,
                              [invocation] { g_dbus_method_invocation_return_value(invocation, nullptr); });
        } else if (method == "Drag") {
            kit::Point from, to;
            g_variant_get(parameters, "(dddd)", &from.x, &from.y, &to.x, &to.y);
            // The second point is only checked when the first one passed. With both off the
            // screen, one error is sent and not two for the same invocation.
            if (onScreen(invocation, from) && onScreen(invocation, to))
                gestures::drag(host, from, to,
                               [invocation] { g_dbus_method_invocation_return_value(invocation, nullptr); });
        } else if (method == "Key") {
            key(parameters, invocation);
        } else if (method == "Rotate") {
            rotate(parameters, invocation);
        } else if (method == "Screenshot") {
            screenshot(parameters, invocation);
        } else if (method == "Tree") {
            auto window = kit::Window::keyWindow();
            // Without a window the answer is the JSON text null, so a caller can still parse it.
            const std::string json = window ? treeOf(*window).dump(2) : "null";
            // The variant takes a copy of the string, so the local may go once this returns.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", json.c_str()));
        } else if (method == "NavigationStack") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", navigationStack().dump(2).c_str()));
        }
    }

    void key(GVariant* parameters, GDBusMethodInvocation* invocation)
    {
        const char* name = nullptr;
        g_variant_get(parameters, "(&s)", &name);
        bool shift = false;
        const auto key = keyNamed(name, shift);
        if (!key) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, errorName("UnknownKey").c_str(),
                fmt::format("no key is named \"{}\"; known: left, right, up, down, enter, space, escape, backspace, delete, home, end, tab, each with "
                            "\"shift+\" or without",
                            name)
                    .c_str());
            return;
        }
        auto window = kit::Window::keyWindow();
        const bool taken = window && window->sendKey({*key, shift});
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", taken));
    }

    void rotate(GVariant* parameters, GDBusMethodInvocation* invocation)
    {
        const char* name = nullptr;
        g_variant_get(parameters, "(&s)", &name);
        const auto found = orientations().find(name);
        if (found == orientations().end()) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, errorName("UnknownOrientation").c_str(),
                fmt::format("no orientation is named \"{}\"; known: portrait, landscape, landscape-left, "
                            "landscape-right, upside-down",
                            name)
                    .c_str());
            return;
        }
        // As the phone turning: the interface follows when the app allows it.
        kit::Device::currentDevice().setValueForKey("orientation", static_cast<long>(found->second));
        // Read after the device has turned, so the caller learns where the interface ended up. An
        // interface that did not follow is reported with its old orientation, not as an error.
        const auto turned = kit::Application::shared().statusBarOrientation();
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", interfaceOrientationName(turned)));
    }

    void screenshot(GVariant* parameters, GDBusMethodInvocation* invocation)
    {
        const char* path = nullptr;
        g_variant_get(parameters, "(&s)", &path);
        auto window = kit::Window::keyWindow();
        const double scale = kit::Screen::mainScreen().scale();
        // This failure stands if none of the branches below applies, that is with a usable path
        // but neither a presented host nor a key window.
        kit::Status written = kit::Status::failure("there is no window");
        // Checked first, because a relative path would be resolved against the app's working
        // directory, which the caller may not share. After that a presented host writes the
        // picture itself, and otherwise the key window is rendered without one.
        if (!std::filesystem::path(path).is_absolute())
            written = kit::Status::failure(fmt::format("\"{}\" is not an absolute path", path));
        else if (host && host->isPresented())
            written = host->writePNG(path, scale);
        else if (window)
            written = kit::Renderer::writePNG(*window, scale, path);
        // The reasons collected above, and those from the writers, all leave through this one
        // error.
        if (!written) {
            g_dbus_method_invocation_return_dbus_error(invocation, errorName("CannotWrite").c_str(),
                                                       written.error().c_str());
            return;
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
};

std::string Control::objectPathOf(const std::string& appId)
{
    std::string path = "/" + appId;
    // D-Bus allows only letters, digits and underscores between the slashes of a path, so a dash
    // has to be replaced: org.example.my-app becomes /org/example/my_app.
    for (char& character : path) {
        if (character == '.')
            character = '/';
        else if (character == '-')
            character = '_';
    }
    return path;
}

// Returns null when the object cannot be registered, with the reason in the log. The trace must
// not be null, as it is used without a check; the host may be, which the screenshot code allows
// for.
std::unique_ptr<Control> Control::exportOn(GDBusConnection* bus, const std::string& appId,
                                           std::shared_ptr<kit::gtk::GtkHostWindow> host, std::shared_ptr<Trace> trace)
{
    // Parsed once and kept for the life of the process, so later exports share it.
    static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    // The plus turns the lambda, which captures nothing, into the plain function pointer that
    // GDBus takes; the State comes in through `data`. The two nulls stand for reading and writing
    // properties, of which the interface declares none.
    static const GDBusInterfaceVTable vtable
        = {+[](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
               GDBusMethodInvocation* invocation,
               gpointer data) { static_cast<State*>(data)->call(method, parameters, invocation); },
           nullptr,
           nullptr,
           {}};
    std::unique_ptr<Control> control(new Control());
    auto state = control->state_ = std::make_shared<State>();
    // Takes a reference of its own, so the connection lasts at least as long as the State, even if
    // the caller lets go of it.
    state->bus = kit::GRef<GDBusConnection>::retain(bus);
    state->path = objectPathOf(appId);
    state->host = std::move(host);
    state->trace = std::move(trace);
    GError* error = nullptr;
    // The State is passed without a function to free it, so GDBus does not own it, and the
    // destructor has to unregister the object before the State goes.
    state->registration = g_dbus_connection_register_object(bus, state->path.c_str(), node->interfaces[0], &vtable,
                                                            state.get(), nullptr, &error);
    if (!state->registration) {
        kit::log::error("control: cannot export {} at {}: {}", interfaceName, state->path, error ? error->message : "");
        g_clear_error(&error);
        return nullptr;
    }
    // Emitting a signal is safe from any thread, and traces come from many.
    state->trace->setObserver([connection = state->bus.get(), path = state->path](const std::string& line) {
        // The null destination broadcasts the signal to whoever listens. The observer holds the
        // connection as a bare pointer and its own copy of the path; the pointer is good because
        // the State's reference lasts until after the observer has been removed.
        g_dbus_connection_emit_signal(connection, nullptr, path.c_str(), interfaceName, "Event",
                                      g_variant_new("(s)", line.c_str()), nullptr);
    });
    kit::log::warn("control: {} is on the session bus at {}: the app can be driven from outside", interfaceName,
                   state->path);
    return control;
}

Control::~Control()
{
    // The observer goes first, so that trace lines stop using the connection, then the
    // registration, so that calls stop reaching the State. Only after this body are the State and
    // its reference to the bus released.
    state_->trace->setObserver({});
    g_dbus_connection_unregister_object(state_->bus.get(), state_->registration);
}
