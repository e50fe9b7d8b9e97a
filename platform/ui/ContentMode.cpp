/*
 * Works out the rectangle a picture fills for a content mode: stretched to the bounds, scaled with
 * its shape kept, or at its own size against an edge, corner or the centre.
 */
#include "platform/ui/ContentMode.h"

#include <algorithm>

namespace kit {

Rect placeContent(ContentMode mode, const Size& size, const Rect& bounds)
{
    const double w = size.width;
    const double h = size.height;
    switch (mode) {
    case ContentMode::scaleToFill:
    case ContentMode::redraw: return bounds;
    case ContentMode::scaleAspectFit:
    case ContentMode::scaleAspectFill: {
        // An empty picture has no shape to keep, and dividing by its sides would fail.
        if (w <= 0 || h <= 0)
            return bounds;
        const double sx = bounds.width() / w;
        const double sy = bounds.height() / h;
        // For 200 by 100 in 100 by 100, fit takes 0.5 and gives 100 by 50; fill takes 1 and
        // overhangs by 50 on the left and right.
        const double s = mode == ContentMode::scaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        return {bounds.midX() - w * s / 2, bounds.midY() - h * s / 2, w * s, h * s};
    }
    case ContentMode::center: return {bounds.midX() - w / 2, bounds.midY() - h / 2, w, h};
    case ContentMode::top: return {bounds.midX() - w / 2, bounds.minY(), w, h};
    case ContentMode::bottom: return {bounds.midX() - w / 2, bounds.maxY() - h, w, h};
    case ContentMode::left: return {bounds.minX(), bounds.midY() - h / 2, w, h};
    case ContentMode::right: return {bounds.maxX() - w, bounds.midY() - h / 2, w, h};
    case ContentMode::topLeft: return {bounds.minX(), bounds.minY(), w, h};
    case ContentMode::topRight: return {bounds.maxX() - w, bounds.minY(), w, h};
    case ContentMode::bottomLeft: return {bounds.minX(), bounds.maxY() - h, w, h};
    case ContentMode::bottomRight: return {bounds.maxX() - w, bounds.maxY() - h, w, h};
    }
    return bounds;
}

}  // namespace kit
