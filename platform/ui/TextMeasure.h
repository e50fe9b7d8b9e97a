#pragma once

#include <string>

#include "platform/ui/AttributedText.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace kit {

// The size text takes in a font, wrapped at maxWidth (unlimited when not positive) to at most
// numberOfLines lines (0: any number). Measured by the installed GraphicsBackend, as a Painter lays the
// text out. Any thread.
Size measureText(const std::string& text, const Font& font, double maxWidth = 0, int numberOfLines = 1);
// The size the paragraph takes wrapped to maxWidth (0: unbounded), as Painter::drawAttributedText lays
// it out. Any thread.
Size measureAttributedText(const AttributedText& text, double maxWidth = 0);

}  // namespace kit
