#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/AttributedText.h"

namespace kit {

// React Native's text style props as the script sends them for RCTText and its nested RCTVirtualText:
// a span's font, colour, decoration and spacing, each inherited by the spans inside it, and the
// paragraph's alignment, line height and line limit, which the outermost text sets.
namespace TextAttributes {

// `inherited` with the span props among `props` applied over it.
AttributedText::Span spanStyle(const AttributedText::Span& inherited, const Value& props);
// The paragraph props among `props` applied to `text`.
void applyParagraphProps(AttributedText& text, const Value& props);

}  // namespace TextAttributes

}  // namespace kit
