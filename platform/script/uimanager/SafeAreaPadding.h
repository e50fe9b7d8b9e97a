#pragma once

#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"

namespace kit {

// The room a safe-area view keeps clear of the screen's notch and home indicator, as layout props: the
// core RCTSafeAreaView pads each edge by the screen's inset, its style's padding aside;
// react-native-safe-area-context's
// RNCSafeAreaView pads (or, with mode "margin", spaces) the edges its `edges` prop names, adding the
// inset to the style's own value ("additive", the default) or taking the larger of the two ("maximum").
// `props` are the view's props as they stand.
namespace SafeAreaPadding {

bool appliesTo(const std::string& viewName);
// The layout props that put the room in place, one per edge: paddingTop… or marginTop….
Value layoutProps(const std::string& viewName, const Value& props, const EdgeInsets& insets);

}  // namespace SafeAreaPadding

}  // namespace kit
