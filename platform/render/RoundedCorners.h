#pragma once

#include <cairo.h>

#include "platform/ui/AttributedText.h"
#include "platform/ui/Geometry.h"

namespace kit {

// The corners of a rounded rectangle as quarter ellipses, clockwise from the top left: circles on a
// view's outline, ellipses on the inner edge of a border whose sides differ in width.
struct RoundedCorners {
    Size topLeft, topRight, bottomRight, bottomLeft;

    // Each corner a circle of its radius; negative and non-finite radii are 0.
    static RoundedCorners of(const CornerRadii& radii);
    // Shrunk, all by one factor, until the corners along each side fit in it, as CSS and React Native
    // do with radii larger than their box.
    RoundedCorners fittedTo(const Rect& rect) const;
    // The inner edge of a border `insets` wide inside corners like these.
    RoundedCorners inset(const EdgeInsets& insets) const;

    // Adds the outline of `rect` with these corners to the context's path, as a closed sub-path.
    void addPath(cairo_t* cairo, const Rect& rect) const;
};

}  // namespace kit
