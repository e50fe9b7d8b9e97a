#pragma once

#include <cairo.h>
#include <librsvg/rsvg.h>

#include "platform/foundation/GRef.h"
#include "platform/foundation/Unique.h"
#include "platform/ui/Image.h"

namespace kit {

// What an image is made of, for the code that loads and draws it (CairoGraphicsBackend, CairoPainter):
// an asset's parsed SVG, drawn afresh at whatever resolution it is shown, or a bitmap drawn in code.
// Exactly one of the two is set. Main thread only: librsvg handles are not thread-safe.
struct Image::Content {
    GRef<RsvgHandle> svg;
    Unique<cairo_surface_t, cairo_surface_destroy> bitmap;
};

}  // namespace kit
