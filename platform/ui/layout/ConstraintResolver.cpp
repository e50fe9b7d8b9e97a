#include "platform/ui/layout/ConstraintResolver.h"

#include <optional>
#include <unordered_set>

#include "platform/foundation/Log.h"
#include "platform/ui/View.h"

namespace kit {
namespace {

bool isHorizontal(LayoutAttribute attribute)
{
    return attribute == LayoutAttribute::left || attribute == LayoutAttribute::right
        || attribute == LayoutAttribute::centerX || attribute == LayoutAttribute::width;
}

double valueIn(const Rect& rect, LayoutAttribute attribute)
{
    switch (attribute) {
    case LayoutAttribute::left: return rect.minX();
    case LayoutAttribute::right: return rect.maxX();
    case LayoutAttribute::top: return rect.minY();
    case LayoutAttribute::bottom: return rect.maxY();
    case LayoutAttribute::centerX: return rect.midX();
    case LayoutAttribute::centerY: return rect.midY();
    case LayoutAttribute::width: return rect.width();
    case LayoutAttribute::height: return rect.height();
    case LayoutAttribute::none: return 0;
    }
    return 0;
}

// Solves one axis: start/end/centre positions and a length, any of them unknown.
struct Axis {
    std::optional<double> start, end, middle, length;

    // A given length wins; otherwise two known positions yield it: start 10 and end 110 make 100,
    // and so do start 10 and middle 60 (2 * 50). The position then comes from start, else end,
    // else middle, so when start, end and length are all set the end is ignored. With no position
    // known, `position` keeps the value the caller put there.
    void solve(double& position, double& size, double fallbackSize) const
    {
        std::optional<double> length = this->length;
        if (!length) {
            if (start && end)
                length = *end - *start;
            else if (start && middle)
                length = 2 * (*middle - *start);
            else if (end && middle)
                length = 2 * (*end - *middle);
            else
                length = fallbackSize;
        }
        size = *length;
        if (start)
            position = *start;
        else if (end)
            position = *end - size;
        else if (middle)
            position = *middle - size / 2;
    }
};

class Resolver {
public:
    explicit Resolver(View& superview) : superview_(superview) {}

    void resolve(View& view)
    {
        if (done_.count(&view) || view.constraints().empty())
            return;
        if (!inProgress_.insert(&view).second) {
            log::warn("constraint: views are tied to each other in a circle; keeping the current frame");
            return;
        }
        Axis horizontal, vertical;
        for (const Constraint& constraint : view.constraints()) {
            const std::optional<double> value = target(constraint);
            if (!value)
                continue;
            Axis& axis = isHorizontal(constraint.first) ? horizontal : vertical;
            switch (constraint.first) {
            case LayoutAttribute::left:
            case LayoutAttribute::top: axis.start = *value; break;
            case LayoutAttribute::right:
            case LayoutAttribute::bottom: axis.end = *value; break;
            case LayoutAttribute::centerX:
            case LayoutAttribute::centerY: axis.middle = *value; break;
            case LayoutAttribute::width:
            case LayoutAttribute::height: axis.length = *value; break;
            case LayoutAttribute::none: break;
            }
        }
        // Constraints place the untransformed frame; the transform stays on top of it.
        const Rect current{view.center().x - view.bounds().width() / 2, view.center().y - view.bounds().height() / 2,
                           view.bounds().width(), view.bounds().height()};
        const Size intrinsic = view.intrinsicContentSize();
        Rect frame = current;
        horizontal.solve(frame.origin.x, frame.size.width, intrinsic.width >= 0 ? intrinsic.width : current.width());
        vertical.solve(frame.origin.y, frame.size.height, intrinsic.height >= 0 ? intrinsic.height : current.height());
        if (current != frame) {
            view.setBounds({view.bounds().origin, frame.size});
            view.setCenter({frame.midX(), frame.midY()});
        }
        inProgress_.erase(&view);
        done_.insert(&view);
    }

private:
    std::optional<double> target(const Constraint& constraint)
    {
        if (constraint.second == LayoutAttribute::none)
            return constraint.constant;
        if (constraint.toSuperview)
            return valueIn(superview_.bounds(), constraint.second) + constraint.constant;
        auto other = constraint.target.lock();
        if (!other) {
            log::warn("constraint: the view it is tied to has gone; ignoring it");
            return std::nullopt;
        }
        // The superview named as an ordinary target is measured by its bounds too, because its
        // frame is in its own parent's coordinates, not those its subviews are placed in.
        if (other.get() == &superview_)
            return valueIn(superview_.bounds(), constraint.second) + constraint.constant;
        // A sibling must have its new frame before that frame is read below. Views elsewhere in
        // the tree are taken as they are.
        if (other->superview().get() == &superview_)
            resolve(*other);
        const Rect rect = other->frame();
        const Rect inSuperview = other->superview().get() == &superview_
            ? rect
            : Rect(superview_.convertPointFrom(other->convertPointTo({0, 0}, nullptr), nullptr), rect.size);
        return valueIn(inSuperview, constraint.second) + constraint.constant;
    }

    View& superview_;
    std::unordered_set<const View*> done_;
    std::unordered_set<const View*> inProgress_;
};

}  // namespace

void resolveConstraintsOfSubviews(View& superview)
{
    Resolver resolver(superview);
    // Loops over a copy, so a change to the subview list while frames are being set cannot
    // invalidate the iteration.
    for (const auto& subview : std::vector(superview.subviews()))
        resolver.resolve(*subview);
}

}  // namespace kit
