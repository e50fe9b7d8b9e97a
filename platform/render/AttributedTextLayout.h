#pragma once

#include <pango/pango.h>

#include "platform/foundation/GRef.h"
#include "platform/ui/AttributedText.h"
#include "platform/ui/Geometry.h"

namespace kit {

// An AttributedText laid out by pango. The backend measures with it and CairoPainter draws with it, so
// a paragraph drawn in a rectangle of the size it measured at some width is wrapped and cut exactly as
// measured. Made on the thread whose pango context it uses, and used there.
struct AttributedTextLayout {
    // None when the text is empty.
    GRef<PangoLayout> layout;
    // The size the text takes, in points: rounded up to whole points, yet never wider than the width it
    // was laid out in (a rectangle that wide must wrap it the same way).
    Size size;
    // How far the layout's own origin lies above the top of its first line, in points.
    double top = 0;

    // Laid out in `context` wrapped to `width` (not positive or not finite: unbounded).
    static AttributedTextLayout make(PangoContext* context, const AttributedText& text, double width);
};

}  // namespace kit
