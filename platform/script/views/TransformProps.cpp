#include "platform/script/views/TransformProps.h"

#include <cmath>
#include <numbers>

#include "platform/foundation/Log.h"
#include "platform/script/views/PropValues.h"

namespace kit {
namespace {

bool isPercentage(const Value& value)
{
    return value.is_string() && !value.get<std::string>().empty() && value.get<std::string>().back() == '%';
}

// A length: points, or a percentage of `whole`.
std::optional<double> length(const Value& value, double whole)
{
    if (isPercentage(value)) {
        const std::string text = value.get<std::string>();
        char* end = nullptr;
        const double percent = std::strtod(text.c_str(), &end);
        if (end != text.c_str() + text.size() - 1 || !std::isfinite(percent))
            return std::nullopt;
        return percent / 100 * whole;
    }
    return PropValues::number(value);
}

// "45deg", "0.5rad", or a number of radians.
std::optional<double> angle(const Value& value)
{
    if (const auto radians = PropValues::number(value))
        return radians;
    const auto text = PropValues::text(value);
    if (!text)
        return std::nullopt;
    char* end = nullptr;
    const double amount = std::strtod(text->c_str(), &end);
    const std::string unit(end);
    if (end == text->c_str() || !std::isfinite(amount))
        return std::nullopt;
    if (unit == "deg")
        return amount * std::numbers::pi / 180;
    if (unit == "rad")
        return amount;
    return std::nullopt;
}

std::optional<Transform> matrix(const Value& value)
{
    if (!value.is_array())
        return std::nullopt;
    std::vector<double> m;
    for (const auto& item : value) {
        const auto number = PropValues::number(item);
        if (!number)
            return std::nullopt;
        m.push_back(*number);
    }
    switch (m.size()) {
    case 16: return Transform{m[0], m[1], m[4], m[5], m[12], m[13]};
    case 9: return Transform{m[0], m[1], m[3], m[4], m[6], m[7]};
    case 6: return Transform{m[0], m[1], m[2], m[3], m[4], m[5]};
    default: return std::nullopt;
    }
}

std::optional<Transform> step(const std::string& name, const Value& value, const Size& size)
{
    if (name == "translateX")
        if (const auto x = length(value, size.width))
            return Transform::translation(*x, 0);
    if (name == "translateY")
        if (const auto y = length(value, size.height))
            return Transform::translation(0, *y);
    if (name == "translate" && value.is_array() && value.size() >= 2) {
        const auto x = length(value[0], size.width), y = length(value[1], size.height);
        if (x && y)
            return Transform::translation(*x, *y);
    }
    if (const auto amount = PropValues::number(value)) {
        if (name == "scale")
            return Transform::scale(*amount, *amount);
        if (name == "scaleX")
            return Transform::scale(*amount, 1);
        if (name == "scaleY")
            return Transform::scale(1, *amount);
        if (name == "perspective")
            return Transform::identity();
    }
    if (const auto radians = angle(value)) {
        if (name == "rotate" || name == "rotateZ")
            return Transform::rotation(*radians);
        if (name == "rotateX")
            return Transform::scale(1, std::cos(*radians));
        if (name == "rotateY")
            return Transform::scale(std::cos(*radians), 1);
        if (name == "skewX")
            return Transform{1, 0, std::tan(*radians), 1, 0, 0};
        if (name == "skewY")
            return Transform{1, std::tan(*radians), 0, 1, 0, 0};
    }
    if (name == "matrix")
        return matrix(value);
    return std::nullopt;
}

}  // namespace

Transform transformFromProps(const Value& transform, const Value& origin, const Size& size, const std::string& viewName)
{
    Transform result;
    if (transform.is_array()) {
        for (const auto& entry : transform) {
            const auto parsed = entry.is_object() && entry.size() == 1
                ? step(entry.items().begin().key(), entry.items().begin().value(), size)
                : std::nullopt;
            if (parsed)
                result = result.after(*parsed);
            else
                log::debug("{}: the transform step {} is not understood; left out", viewName, toJSON(entry));
        }
    } else if (auto whole = matrix(transform)) {
        result = *whole;  // an older JavaScript's single matrix
    }
    if (result.isTranslation() || !origin.is_array() || origin.size() < 2)
        return result;
    // Work about the origin, given from the view's top left, rather than the centre.
    const double x = length(origin[0], size.width).value_or(size.width / 2) - size.width / 2;
    const double y = length(origin[1], size.height).value_or(size.height / 2) - size.height / 2;
    return Transform::translation(x, y).after(result).after(Transform::translation(-x, -y));
}

bool transformDependsOnSize(const Value& transform, const Value& origin)
{
    if (origin.is_array() && !origin.empty())
        return true;
    if (!transform.is_array())
        return false;
    for (const auto& entry : transform)
        if (entry.is_object())
            for (const auto& [name, value] : entry.items())
                if (isPercentage(value) || (value.is_array() && std::any_of(value.begin(), value.end(), isPercentage)))
                    return true;
    return false;
}

}  // namespace kit
