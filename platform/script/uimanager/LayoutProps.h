#pragma once

#include <string_view>

#include <yoga/Yoga.h>

#include "platform/foundation/Value.h"

namespace kit {

// React Native's layout style props on a Yoga node, as a view's props arrive from the script layer:
// sizes and their limits, flex, alignment, position and its insets, margins, paddings, border widths,
// gaps, aspect ratio, display, overflow, direction and box sizing. Lengths are points (numbers),
// percentages ("50%") or "auto" where Yoga takes one; a null value is a prop the script removed, which
// goes back to what a new node has.
//
// Returns whether `name` is a layout prop. A layout prop with a value it cannot take logs one warning
// naming the prop and the value, and goes back to what a new node has.
bool applyLayoutProp(YGNodeRef node, std::string_view name, const Value& value);

}  // namespace kit
