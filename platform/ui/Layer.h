#pragma once

#include <optional>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace kit {

// What a view draws beneath its content: background colour, rounded corners, clipping and a border.
// The view's background colour and clipping are this layer's.
struct Layer {
    std::optional<Color> backgroundColor;
    double cornerRadius = 0;
    // Corners that differ: when set, they stand in for cornerRadius.
    std::optional<CornerRadii> cornerRadii;
    bool masksToBounds = false;
    double borderWidth = 0;
    Color borderColor = Color::black();
};

}  // namespace kit
