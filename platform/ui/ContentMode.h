#pragma once

#include "platform/ui/Geometry.h"

namespace kit {

// How a picture sits in its view; the phone's values.
enum class ContentMode {
    scaleToFill = 0,
    scaleAspectFit = 1,
    scaleAspectFill = 2,
    redraw = 3,
    center = 4,
    top = 5,
    bottom = 6,
    left = 7,
    right = 8,
    topLeft = 9,
    topRight = 10,
    bottomLeft = 11,
    bottomRight = 12,
};

// Where a picture of `size` is drawn in `bounds`.
Rect placeContent(ContentMode mode, const Size& size, const Rect& bounds);

}  // namespace kit
