#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace kit {

class View;

// Sends an event of a native view to the script: its React tag, React Native's top-level name
// ("topScroll", "topLoad"…) and body. Main thread; the bridge takes it to the script thread.
using ViewEventSink = std::function<void(int tag, const std::string& name, Value body)>;
// Not for the script: a view's own content changed what it measures (a text area's text, {"text"}), so
// the UI manager lays it out again.
inline constexpr const char* contentChangedEvent = "@contentChanged";

// Makes and updates the native views of one of React Native's iOS view names (RCTView, RCTText,
// RCTScrollView…). One per name, shared by every bridge; main thread only.
class ViewManager {
public:
    virtual ~ViewManager() = default;

    virtual std::shared_ptr<View> createView(int tag, const ViewEventSink& events) = 0;
    // The props the script changed since the last call (a null value: the prop was removed).
    virtual void setProps(View& view, const Value& props) = 0;
    // The view's React children, in order; by default its subviews are exactly them.
    virtual void setChildren(View& view, const std::vector<std::shared_ptr<View>>& children);
    // A command the script sent the view (UIManager.dispatchViewManagerCommand): by name or number.
    virtual void command(View& view, const Value& command, const Value& arguments);

    // The manager for `viewName`; a plain view's, with one warning per name, for a name it does not know.
    static std::shared_ptr<ViewManager> forName(const std::string& viewName);

protected:
    // A command by name, or by its place in the component's list of commands; empty when it is neither.
    static std::string commandName(const Value& command, const std::vector<std::string>& names);
};

}  // namespace kit
