#include "platform/script/views/ImageSource.h"

#include <cmath>
#include <limits>

#include "platform/foundation/Log.h"
#include "platform/foundation/Utf8Prefix.h"
#include "platform/script/views/PropValues.h"

namespace kit {
namespace {

std::optional<ImageSource> sourceFrom(const Value& entry)
{
    if (!entry.is_object())
        return std::nullopt;
    const auto uri = PropValues::text(entry.value("uri", Value()));
    if (!uri || uri->empty())
        return std::nullopt;
    ImageSource source;
    source.uri = *uri;
    const auto positive = [](const Value& value) {
        const auto number = PropValues::number(value);
        return number && *number > 0 ? *number : 0.0;
    };
    source.size = {positive(entry.value("width", Value())), positive(entry.value("height", Value()))};
    if (const double scale = positive(entry.value("scale", Value())); scale > 0)
        source.scale = scale;
    if (const auto headers = entry.find("headers"); headers != entry.end() && headers->is_object())
        source.headers = *headers;
    return source;
}

}  // namespace

std::vector<ImageSource> ImageSource::listFrom(const Value& value, const std::string& label)
{
    std::vector<ImageSource> sources;
    if (value.is_null())
        return sources;
    const Value entries = value.is_array() ? value : Value::array({value});
    for (const auto& entry : entries) {
        if (auto source = sourceFrom(entry))
            sources.push_back(std::move(*source));
        else
            log::warn("{}: expected a picture source with a uri, got {}; left out", label,
                      utf8Shortened(toJSON(entry), 200));
    }
    return sources;
}

std::optional<ImageSource> ImageSource::best(const std::vector<ImageSource>& sources, Size viewSize, double screenScale)
{
    if (sources.empty())
        return std::nullopt;
    const double target = viewSize.width * viewSize.height * screenScale * screenScale;
    if (sources.size() == 1 || !(target > 0))
        return sources.front();
    // How far each source's pixels are from the view's, as a share of the view's: the nearest wins,
    // the earlier on a tie. A source without a size counts as no pixels at all.
    const ImageSource* chosen = &sources.front();
    double nearest = std::numeric_limits<double>::infinity();
    for (const auto& source : sources) {
        const double pixels = source.size.width * source.size.height * source.scale * source.scale;
        const double fit = std::abs(1 - pixels / target);
        if (fit < nearest) {
            nearest = fit;
            chosen = &source;
        }
    }
    return *chosen;
}

}  // namespace kit
