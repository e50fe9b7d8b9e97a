#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"

namespace kit {

// Reading the props React Native's JavaScript sends for ios. A value of the wrong kind reads as none;
// the caller says what it falls back to.
namespace PropValues {

// The prop of that name; null when it is not there or `props` is no object.
const Value& prop(const Value& props, const std::string& name);
// processColor's unsigned 0xAARRGGBB. Platform colours ({semantic}, {dynamic}) and anything else are none.
std::optional<Color> color(const Value& value);
std::optional<double> number(const Value& value);
std::optional<bool> boolean(const Value& value);
std::optional<std::string> text(const Value& value);
// "normal" and "bold", or "100" … "900" (as text or a number).
std::optional<int> fontWeight(const Value& value);

}  // namespace PropValues

}  // namespace kit
