#include "platform/render/RoundedCorners.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kit {
namespace {

double nonNegative(double value)
{
    return std::isfinite(value) ? std::max(value, 0.0) : 0.0;
}

Size circle(double radius)
{
    const double r = nonNegative(radius);
    return {r, r};
}

// How far corners that add up to `sum` along a side of `length` must shrink to fit it.
double fit(double length, double sum)
{
    return sum > length ? length / sum : 1.0;
}

// A quarter ellipse around `centre`, from angle `from` a quarter turn clockwise; a corner without
// roundness is its own point.
void addCorner(cairo_t* cairo, Point corner, Point centre, Size radii, double from)
{
    if (radii.width <= 0 || radii.height <= 0) {
        cairo_line_to(cairo, corner.x, corner.y);
        return;
    }
    cairo_save(cairo);
    cairo_translate(cairo, centre.x, centre.y);
    cairo_scale(cairo, radii.width, radii.height);
    cairo_arc(cairo, 0, 0, 1, from, from + std::numbers::pi / 2);
    cairo_restore(cairo);  // the path stays as added, in device space
}

}  // namespace

RoundedCorners RoundedCorners::of(const CornerRadii& radii)
{
    return {circle(radii.topLeft), circle(radii.topRight), circle(radii.bottomRight), circle(radii.bottomLeft)};
}

RoundedCorners RoundedCorners::fittedTo(const Rect& rect) const
{
    const double width = std::max(rect.width(), 0.0);
    const double height = std::max(rect.height(), 0.0);
    const double factor = std::min({fit(width, topLeft.width + topRight.width),
                                    fit(width, bottomLeft.width + bottomRight.width),
                                    fit(height, topLeft.height + bottomLeft.height),
                                    fit(height, topRight.height + bottomRight.height)});
    if (factor >= 1)
        return *this;
    auto scaled = [factor](Size s) { return Size{s.width * factor, s.height * factor}; };
    return {scaled(topLeft), scaled(topRight), scaled(bottomRight), scaled(bottomLeft)};
}

RoundedCorners RoundedCorners::inset(const EdgeInsets& insets) const
{
    auto shrunk = [](Size s, double x, double y) {
        return Size{std::max(s.width - x, 0.0), std::max(s.height - y, 0.0)};
    };
    return {shrunk(topLeft, insets.left, insets.top), shrunk(topRight, insets.right, insets.top),
            shrunk(bottomRight, insets.right, insets.bottom), shrunk(bottomLeft, insets.left, insets.bottom)};
}

void RoundedCorners::addPath(cairo_t* cairo, const Rect& rect) const
{
    constexpr double quarter = std::numbers::pi / 2;
    const double left = rect.minX(), top = rect.minY(), right = rect.maxX(), bottom = rect.maxY();
    cairo_new_sub_path(cairo);
    cairo_move_to(cairo, left + topLeft.width, top);
    addCorner(cairo, {right, top}, {right - topRight.width, top + topRight.height}, topRight, -quarter);
    addCorner(cairo, {right, bottom}, {right - bottomRight.width, bottom - bottomRight.height}, bottomRight, 0);
    addCorner(cairo, {left, bottom}, {left + bottomLeft.width, bottom - bottomLeft.height}, bottomLeft, quarter);
    addCorner(cairo, {left, top}, {left + topLeft.width, top + topLeft.height}, topLeft, 2 * quarter);
    cairo_close_path(cairo);
}

}  // namespace kit
