#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"

namespace kit {

// One picture an RCTImageView may show, as React Native's JavaScript sends it in `source` (a list of
// them: the variants of one picture) and `defaultSource`: its address, its size in points when the
// script knows it, the pixels per point it was made for, and the headers for an http(s) request.
struct ImageSource {
    std::string uri;
    // 0 when the script gave none.
    Size size;
    double scale = 1;
    // An object of texts, or null.
    Value headers;

    // The sources in `value`: a list of source objects, or one object. Entries without an address are
    // left out, with one log line naming what arrived; a null or absent value gives none.
    static std::vector<ImageSource> listFrom(const Value& value, const std::string& label);
    // The source that best fits a view of `viewSize` points on a screen of `screenScale` pixels per
    // point: the one whose pixels come nearest the view's, as on the phone; the first when there is
    // only one, the view has no area yet, or no source gives a size. None for an empty list.
    static std::optional<ImageSource> best(const std::vector<ImageSource>& sources, Size viewSize, double screenScale);

    friend bool operator==(const ImageSource&, const ImageSource&) = default;
};

}  // namespace kit
