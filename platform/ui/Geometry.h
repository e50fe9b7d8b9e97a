#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>

namespace kit {

// Geometry in points, origin at the top left, y growing downwards.

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point origin, Size size) : origin(origin), size(size) {}
    constexpr Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    Point center() const { return {midX(), midY()}; }
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

    // Half-open, so a point on the border of two adjacent rectangles belongs to one of them: {0,
    // 0, 10, 10} contains (0, 0) but not (10, 0).
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    // The rectangle shrunk by the insets (negative insets grow it).
    Rect inset(const EdgeInsets& insets) const
    {
        // A 375 × 812 rectangle at the origin with top 44 and bottom 34 becomes 375 × 734 at y 44.
        // Insets larger than the rectangle leave a negative size, which is not clamped.
        return {origin.x + insets.left, origin.y + insets.top, size.width - insets.left - insets.right,
                size.height - insets.top - insets.bottom};
    }
    Rect intersection(const Rect& other) const
    {
        const double left = std::max(minX(), other.minX());
        const double top = std::max(minY(), other.minY());
        const double right = std::min(maxX(), other.maxX());
        const double bottom = std::min(maxY(), other.maxY());
        // Rectangles that only touch do not overlap and give the zero rectangle at the origin,
        // never a negative size. {0, 0, 10, 10} and {5, 5, 10, 10} give {5, 5, 5, 5}.
        if (right <= left || bottom <= top)
            return {};
        return {left, top, right - left, bottom - top};
    }

    // The smallest rectangle around the points (at least one).
    static Rect enclosing(std::initializer_list<Point> points)
    {
        double left = points.begin()->x, right = left, top = points.begin()->y, bottom = top;
        for (const Point& p : points) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
        return {left, top, right - left, bottom - top};
    }

    friend bool operator==(const Rect&, const Rect&) = default;
};

// A 2-D affine transform: a point (x, y) goes to (a·x + c·y + tx, b·x + d·y + ty). A view's transform
// works about its centre.
struct Transform {
    double a = 1, b = 0, c = 0, d = 1;
    double tx = 0, ty = 0;

    static constexpr Transform identity() { return {}; }
    static constexpr Transform translation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
    static constexpr Transform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Transform rotation(double radians);

    bool isIdentity() const { return *this == Transform{}; }
    bool isTranslation() const { return a == 1 && b == 0 && c == 0 && d == 1; }
    Point apply(const Point& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // This transform after `first`: p goes to this(first(p)).
    Transform after(const Transform& first) const;
    // The transform that undoes this one; nothing when it flattens the plane (a scale of 0).
    std::optional<Transform> inverted() const;
    // The smallest rectangle around the transformed corners of `rect`.
    Rect boundingBox(const Rect& rect) const;
    friend bool operator==(const Transform&, const Transform&) = default;
};

inline Transform Transform::rotation(double radians)
{
    const double cos = std::cos(radians), sin = std::sin(radians);
    return {cos, sin, -sin, cos, 0, 0};
}

inline Transform Transform::after(const Transform& first) const
{
    return {a * first.a + c * first.b,   b * first.a + d * first.b,   a * first.c + c * first.d,
            b * first.c + d * first.d,   a * first.tx + c * first.ty + tx, b * first.tx + d * first.ty + ty};
}

inline std::optional<Transform> Transform::inverted() const
{
    const double det = a * d - b * c;
    if (std::abs(det) < 1e-12)
        return std::nullopt;
    const Transform linear{d / det, -b / det, -c / det, a / det, 0, 0};
    const Point shift = linear.apply({tx, ty});
    return Transform{linear.a, linear.b, linear.c, linear.d, -shift.x, -shift.y};
}

inline Rect Transform::boundingBox(const Rect& rect) const
{
    if (isTranslation())
        return rect.offsetBy(tx, ty);
    return Rect::enclosing({apply({rect.minX(), rect.minY()}), apply({rect.maxX(), rect.minY()}),
                            apply({rect.maxX(), rect.maxY()}), apply({rect.minX(), rect.maxY()})});
}

// The radius of each corner of a rounded rectangle, clockwise from the top left.
struct CornerRadii {
    double topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;
    static constexpr CornerRadii all(double radius) { return {radius, radius, radius, radius}; }
    bool isZero() const { return topLeft == 0 && topRight == 0 && bottomRight == 0 && bottomLeft == 0; }
    bool isUniform() const { return topRight == topLeft && bottomRight == topLeft && bottomLeft == topLeft; }
    friend bool operator==(const CornerRadii&, const CornerRadii&) = default;
};

}  // namespace kit
