#include "platform/script/views/PropValues.h"

#include <cmath>
#include <cstdint>

namespace kit::PropValues {

const Value& prop(const Value& props, const std::string& name)
{
    static const Value none;
    if (!props.is_object())
        return none;
    const auto found = props.find(name);
    return found == props.end() ? none : *found;
}

std::optional<Color> color(const Value& value)
{
    if (!value.is_number())
        return std::nullopt;
    const double number = value.get<double>();
    if (!std::isfinite(number) || number < 0 || number > 0xFFFFFFFFu)
        return std::nullopt;
    const auto argb = static_cast<uint32_t>(number);
    return Color{((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                 ((argb >> 24) & 0xFF) / 255.0};
}

std::optional<double> number(const Value& value)
{
    if (!value.is_number())
        return std::nullopt;
    const double number = value.get<double>();
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

std::optional<bool> boolean(const Value& value)
{
    return value.is_boolean() ? std::optional<bool>(value.get<bool>()) : std::nullopt;
}

std::optional<std::string> text(const Value& value)
{
    return value.is_string() ? std::optional<std::string>(value.get<std::string>()) : std::nullopt;
}

std::optional<int> fontWeight(const Value& value)
{
    if (value.is_string()) {
        const auto& name = value.get_ref<const std::string&>();
        if (name == "normal")
            return 400;
        if (name == "bold")
            return 700;
        if (name.size() == 3 && name[1] == '0' && name[2] == '0' && name[0] >= '1' && name[0] <= '9')
            return (name[0] - '0') * 100;
        return std::nullopt;
    }
    if (const auto weight = number(value); weight && *weight >= 1 && *weight <= 1000)
        return static_cast<int>(std::lround(*weight));
    return std::nullopt;
}

}  // namespace kit::PropValues
