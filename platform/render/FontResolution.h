#pragma once

#include <pango/pango.h>

#include "platform/foundation/Unique.h"
#include "platform/ui/Font.h"

namespace kit {

// Teaches fontconfig the phone's font names once per process, before pango first looks a font up.
void ensureFontConfiguration();

// The pango description of a font, sized in device units so that one point is one unit at scale 1.
Unique<PangoFontDescription, pango_font_description_free> pangoDescription(const Font& font);

// Sets a pango context made by pangocairo to lay text out the same way wherever it is measured or
// drawn: resolution 72 (a point is a unit), and unhinted metrics, so a width measured once still fits
// when drawn at any scale.
void configureTextContext(PangoContext* context);

}  // namespace kit
