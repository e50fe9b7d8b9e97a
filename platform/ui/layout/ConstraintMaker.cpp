/*
 * Turns chained layout calls into a flat list of Constraint values. The maker owns the list; each
 * builder covers a run of it, starting at begin_ and as long as attributes_, and its relation
 * calls rewrite that whole run. Attributes must therefore come before the relation, and one chain
 * must be finished before the next starts.
 */
#include "platform/ui/layout/ConstraintMaker.h"

#include "platform/foundation/Log.h"
#include "platform/ui/View.h"

namespace kit {

// constant is left out, so left at superview plus 8 and left at superview plus 20 are the same
// relation. owner_before compares targets without locking them, so expired ones still compare.
bool Constraint::sameRelation(const Constraint& other) const
{
    return first == other.first && toSuperview == other.toSuperview && second == other.second
        && !target.owner_before(other.target) && !other.target.owner_before(target);
}

ConstraintBuilder::ConstraintBuilder(std::vector<Constraint>& out, LayoutAttribute first)
    : out_(out)
    , begin_(out.size())
{
    add(first);
}

ConstraintBuilder& ConstraintBuilder::add(LayoutAttribute attribute)
{
    attributes_.push_back(attribute);
    Constraint constraint;
    constraint.first = attribute;
    out_.push_back(constraint);
    return *this;
}

ConstraintBuilder& ConstraintBuilder::equalToSuperview()
{
    for (size_t i = begin_; i < begin_ + attributes_.size(); ++i) {
        out_[i].toSuperview = true;
        out_[i].second = out_[i].first;
    }
    return *this;
}

ConstraintBuilder& ConstraintBuilder::equalTo(const std::shared_ptr<View>& view)
{
    for (size_t i = begin_; i < begin_ + attributes_.size(); ++i) {
        out_[i].target = view;
        out_[i].second = out_[i].first;
    }
    return *this;
}

ConstraintBuilder& ConstraintBuilder::equalTo(const LayoutAnchor& anchor)
{
    if (attributes_.size() != 1)
        log::warn("constraint: an anchor can only stand for one attribute, got {}", attributes_.size());
    for (size_t i = begin_; i < begin_ + attributes_.size(); ++i) {
        out_[i].target = anchor.view;
        out_[i].second = anchor.attribute;
    }
    return *this;
}

ConstraintBuilder& ConstraintBuilder::equalTo(double constant)
{
    for (size_t i = begin_; i < begin_ + attributes_.size(); ++i) {
        out_[i].second = LayoutAttribute::none;
        out_[i].constant = constant;
    }
    return *this;
}

ConstraintBuilder& ConstraintBuilder::offset(double constant)
{
    // Replaces the constant and does not add to it. edges() equal to a 100 by 100 superview with
    // offset 10 gives top and left 10, bottom and right 110: a shift, not an inset.
    for (size_t i = begin_; i < begin_ + attributes_.size(); ++i)
        out_[i].constant = constant;
    return *this;
}

ConstraintBuilder& ConstraintMaker::start(LayoutAttribute attribute)
{
    // Held by pointer, so the returned reference survives more builders being added.
    builders_.push_back(std::unique_ptr<ConstraintBuilder>(new ConstraintBuilder(constraints_, attribute)));
    return *builders_.back();
}

ConstraintBuilder& ConstraintMaker::start(std::initializer_list<LayoutAttribute> attributes)
{
    auto it = attributes.begin();
    // The list must not be empty, as its first attribute is read without a check.
    ConstraintBuilder& builder = start(*it);
    for (++it; it != attributes.end(); ++it)
        builder.add(*it);
    return builder;
}

ConstraintBuilder& ConstraintMaker::edges()
{
    return start({LayoutAttribute::top, LayoutAttribute::left, LayoutAttribute::bottom, LayoutAttribute::right});
}

ConstraintBuilder& ConstraintMaker::size()
{
    return start({LayoutAttribute::width, LayoutAttribute::height});
}

ConstraintBuilder& ConstraintMaker::center()
{
    return start({LayoutAttribute::centerX, LayoutAttribute::centerY});
}

std::vector<Constraint> ConstraintMaker::take()
{
    // The builders refer to constraints_, so they go first; references from start() are invalid
    // after this.
    builders_.clear();
    return std::move(constraints_);
}

}  // namespace kit
