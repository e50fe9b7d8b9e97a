#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/ui/layout/Constraint.h"

namespace kit {

class ConstraintMaker;

// One statement of a constraint block: attributes, then what they equal, then an offset.
//   make.top().left().right().equalToSuperview();
//   make.top().equalTo(other->bottomAnchor()).offset(30);
//   make.width().equalTo(150);
class ConstraintBuilder {
public:
    ConstraintBuilder& left() { return add(LayoutAttribute::left); }
    ConstraintBuilder& right() { return add(LayoutAttribute::right); }
    ConstraintBuilder& top() { return add(LayoutAttribute::top); }
    ConstraintBuilder& bottom() { return add(LayoutAttribute::bottom); }
    ConstraintBuilder& centerX() { return add(LayoutAttribute::centerX); }
    ConstraintBuilder& centerY() { return add(LayoutAttribute::centerY); }
    ConstraintBuilder& width() { return add(LayoutAttribute::width); }
    ConstraintBuilder& height() { return add(LayoutAttribute::height); }

    // Each attribute equals the same attribute of the superview.
    ConstraintBuilder& equalToSuperview();
    // Each attribute equals the same attribute of the view.
    ConstraintBuilder& equalTo(const std::shared_ptr<View>& view);
    // The (single) attribute equals the anchor.
    ConstraintBuilder& equalTo(const LayoutAnchor& anchor);
    // The attributes are fixed numbers (sizes).
    ConstraintBuilder& equalTo(double constant);
    ConstraintBuilder& offset(double constant);

private:
    friend class ConstraintMaker;
    ConstraintBuilder(std::vector<Constraint>& out, LayoutAttribute first);
    ConstraintBuilder& add(LayoutAttribute attribute);

    std::vector<Constraint>& out_;
    size_t begin_;
    std::vector<LayoutAttribute> attributes_;
};

// Handed to a view's makeConstraints / remakeConstraints / updateConstraints block.
class ConstraintMaker {
public:
    ConstraintBuilder& left() { return start(LayoutAttribute::left); }
    ConstraintBuilder& right() { return start(LayoutAttribute::right); }
    ConstraintBuilder& top() { return start(LayoutAttribute::top); }
    ConstraintBuilder& bottom() { return start(LayoutAttribute::bottom); }
    ConstraintBuilder& centerX() { return start(LayoutAttribute::centerX); }
    ConstraintBuilder& centerY() { return start(LayoutAttribute::centerY); }
    ConstraintBuilder& width() { return start(LayoutAttribute::width); }
    ConstraintBuilder& height() { return start(LayoutAttribute::height); }
    // top, left, bottom and right
    ConstraintBuilder& edges();
    // width and height
    ConstraintBuilder& size();
    // centre x and centre y
    ConstraintBuilder& center();

    std::vector<Constraint> take();

private:
    ConstraintBuilder& start(LayoutAttribute attribute);
    ConstraintBuilder& start(std::initializer_list<LayoutAttribute> attributes);

    std::vector<Constraint> constraints_;
    std::vector<std::unique_ptr<ConstraintBuilder>> builders_;
};

}  // namespace kit
