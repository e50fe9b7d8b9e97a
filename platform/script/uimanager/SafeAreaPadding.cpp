#include "platform/script/uimanager/SafeAreaPadding.h"

#include <algorithm>

#include "platform/script/views/PropValues.h"

namespace kit::SafeAreaPadding {
namespace {

using PropValues::prop;

// The style's own length for one edge, from the most specific prop that sets it (points only).
double styleLength(const Value& props, const std::string& kind, const char* edge, const char* axis)
{
    for (const std::string& name : {kind + edge, kind + axis, kind})
        if (const auto length = PropValues::number(prop(props, name)))
            return *length;
    return 0;
}

}  // namespace

bool appliesTo(const std::string& viewName)
{
    return viewName == "RCTSafeAreaView" || viewName == "RNCSafeAreaView";
}

Value layoutProps(const std::string& viewName, const Value& props, const EdgeInsets& insets)
{
    const bool core = viewName == "RCTSafeAreaView";
    const std::string kind = !core && PropValues::text(prop(props, "mode")).value_or("padding") == "margin" ? "margin" : "padding";
    const Value& edges = prop(props, "edges");
    const struct {
        const char* edge;
        const char* axis;
        const char* key;
        double inset;
    } sides[] = {{"Top", "Vertical", "top", insets.top},
                 {"Right", "Horizontal", "right", insets.right},
                 {"Bottom", "Vertical", "bottom", insets.bottom},
                 {"Left", "Horizontal", "left", insets.left}};
    Value result = Value::object();
    for (const auto& side : sides) {
        const double own = styleLength(props, kind, side.edge, side.axis);
        // The core view's padding is the inset alone, whatever its style says.
        const std::string rule = core ? "inset" : PropValues::text(prop(edges, side.key)).value_or(edges.is_object() ? "off" : "additive");
        double length = own;
        if (rule == "inset")
            length = side.inset;
        else if (rule == "additive")
            length = own + side.inset;
        else if (rule == "maximum")
            length = std::max(own, side.inset);
        result[kind + side.edge] = length;
    }
    return result;
}

}  // namespace kit::SafeAreaPadding
