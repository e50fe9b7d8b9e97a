#include "platform/script/views/ReactView.h"

#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/script/views/PropValues.h"
#include "platform/script/views/TransformProps.h"
#include "platform/ui/Painter.h"

namespace kit {
namespace {

using PropValues::prop;

// The first of the names that is set, as a number.
std::optional<double> firstNumber(const Value& props, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (const auto number = PropValues::number(prop(props, name)))
            return number;
    return std::nullopt;
}

std::optional<Color> firstColor(const Value& props, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (const auto color = PropValues::color(prop(props, name)))
            return color;
    return std::nullopt;
}

}  // namespace

std::shared_ptr<ReactView> ReactView::create(int reactTag, std::string viewName)
{
    std::shared_ptr<ReactView> view(new ReactView(std::move(viewName)));
    view->initWithFrame({});
    view->setTag(reactTag);
    return view;
}

ReactView::ReactView(std::string viewName)
    : viewName_(std::move(viewName))
{
}

void ReactView::updateProps(const Value& changed)
{
    if (!changed.is_object())
        return;
    for (const auto& [name, value] : changed.items()) {
        if (value.is_null())
            props_.erase(name);
        else
            props_[name] = value;
    }
    applyAppearance();
    for (const auto& [name, value] : changed.items())
        applyProp(name, value);
    propsDidChange();
    setNeedsDisplay();
}

void ReactView::applyAppearance()
{
    background_ = PropValues::color(prop(props_, "backgroundColor"));

    const double radius = PropValues::number(prop(props_, "borderRadius")).value_or(0);
    radii_ = {firstNumber(props_, {"borderTopLeftRadius", "borderTopStartRadius"}).value_or(radius),
              firstNumber(props_, {"borderTopRightRadius", "borderTopEndRadius"}).value_or(radius),
              firstNumber(props_, {"borderBottomRightRadius", "borderBottomEndRadius"}).value_or(radius),
              firstNumber(props_, {"borderBottomLeftRadius", "borderBottomStartRadius"}).value_or(radius)};
    const double width = PropValues::number(prop(props_, "borderWidth")).value_or(0);
    const Color color = PropValues::color(prop(props_, "borderColor")).value_or(Color::black());
    borders_.top = {firstNumber(props_, {"borderTopWidth"}).value_or(width),
                    firstColor(props_, {"borderTopColor"}).value_or(color)};
    borders_.right = {firstNumber(props_, {"borderRightWidth", "borderEndWidth"}).value_or(width),
                      firstColor(props_, {"borderRightColor", "borderEndColor"}).value_or(color)};
    borders_.bottom = {firstNumber(props_, {"borderBottomWidth"}).value_or(width),
                       firstColor(props_, {"borderBottomColor"}).value_or(color)};
    borders_.left = {firstNumber(props_, {"borderLeftWidth", "borderStartWidth"}).value_or(width),
                     firstColor(props_, {"borderLeftColor", "borderStartColor"}).value_or(color)};

    const bool sameCorners = radii_.isUniform();
    const bool sameSides = borders_.right == borders_.top && borders_.bottom == borders_.top && borders_.left == borders_.top;
    customBox_ = !(sameCorners && sameSides);
    layer().backgroundColor = customBox_ ? std::nullopt : background_;
    layer().cornerRadius = sameCorners ? radii_.topLeft : 0;
    layer().cornerRadii = sameCorners ? std::nullopt : std::optional(radii_);
    layer().borderWidth = customBox_ ? 0 : borders_.top.width;
    layer().borderColor = borders_.top.color;

    setClipsToBounds(PropValues::text(prop(props_, "overflow")).value_or("visible") == "hidden");
    setAlpha(std::clamp(PropValues::number(prop(props_, "opacity")).value_or(1.0), 0.0, 1.0));
    applyTransform();
    setHidden(PropValues::text(prop(props_, "display")).value_or("flex") == "none");
    zIndex_ = PropValues::number(prop(props_, "zIndex")).value_or(0);
    pointerEvents_ = PropValues::text(prop(props_, "pointerEvents")).value_or("auto");

    const Value& slop = prop(props_, "hitSlop");
    if (const auto all = PropValues::number(slop)) {
        slopTop_ = slopLeft_ = slopBottom_ = slopRight_ = *all;
    } else {
        const auto side = [&](const char* name) { return slop.is_object() ? PropValues::number(prop(slop, name)).value_or(0) : 0; };
        slopTop_ = side("top");
        slopLeft_ = side("left");
        slopBottom_ = side("bottom");
        slopRight_ = side("right");
    }
}

void ReactView::applyTransform()
{
    setTransform(transformFromProps(prop(props_, "transform"), prop(props_, "transformOrigin"), bounds().size, viewName_));
}

void ReactView::setLaidOutFrame(const Rect& frame)
{
    const bool resized = frame.size != bounds().size;
    setFrame(frame);
    if (resized && transformDependsOnSize(prop(props_, "transform"), prop(props_, "transformOrigin")))
        applyTransform();
}

Value ReactView::description() const
{
    Value description = {{"viewName", viewName_}, {"reactTag", reactTag()}};
    for (const char* name : {"testID", "nativeID", "accessibilityLabel"})
        if (const auto text = PropValues::text(prop(props_, name)))
            description[name] = *text;
    return description;
}

bool ReactView::pointInside(const Point& point) const
{
    const Rect area = bounds();
    return point.x >= area.minX() - slopLeft_ && point.x < area.maxX() + slopRight_ && point.y >= area.minY() - slopTop_
        && point.y < area.maxY() + slopBottom_;
}

std::shared_ptr<View> ReactView::hitTest(const Point& point)
{
    if (pointerEvents_ == "none")
        return nullptr;
    if (pointerEvents_ == "box-only")
        return !isHidden() && isUserInteractionEnabled() && pointInside(point) ? shared_from_this() : nullptr;
    auto hit = View::hitTest(point);
    if (pointerEvents_ == "box-none" && hit.get() == this)
        return nullptr;
    return hit;
}

void ReactView::draw(Painter& painter) const
{
    if (!customBox_)
        return;
    const Rect box{0, 0, bounds().width(), bounds().height()};
    if (background_)
        painter.fillRoundedRect(box, *background_, radii_);
    if (!borders_.isEmpty())
        painter.strokeBorders(box, borders_, radii_);
}

}  // namespace kit
