#pragma once

#include <memory>

namespace kit {

class View;

enum class LayoutAttribute { none, left, right, top, bottom, centerX, centerY, width, height };

// An attribute of a particular view, as the right-hand side of a constraint.
struct LayoutAnchor {
    std::weak_ptr<View> view;
    LayoutAttribute attribute = LayoutAttribute::none;
};

// view.first = target.second + constant, or view.first = constant when there is no target.
// A target that is the view's superview is measured in the superview's bounds; any other view by its
// frame, converted into the superview's coordinates.
struct Constraint {
    LayoutAttribute first = LayoutAttribute::none;
    bool toSuperview = false;
    std::weak_ptr<View> target;
    LayoutAttribute second = LayoutAttribute::none;
    double constant = 0;

    // Two constraints are the same one (for update) when they tie the same attribute to the same thing.
    bool sameRelation(const Constraint& other) const;
};

}  // namespace kit
