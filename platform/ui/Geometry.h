/*
 * Plain value types for layout and hit-testing, compared exactly and member by member, with no
 * tolerance. Rect derives its edges, centre and overlap from one origin and size, and its right
 * and bottom edges lie outside it. Nothing normalises a negative size; isEmpty() simply counts it
 * as empty.
 */
#pragma once

#include <algorithm>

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

    friend bool operator==(const Rect&, const Rect&) = default;
};

// The view transforms the app uses are translations.
struct Transform {
    double tx = 0;
    double ty = 0;

    static constexpr Transform identity() { return {}; }
    static constexpr Transform translation(double tx, double ty) { return {tx, ty}; }
    bool isIdentity() const { return tx == 0 && ty == 0; }
    friend bool operator==(const Transform&, const Transform&) = default;
};

}  // namespace kit
