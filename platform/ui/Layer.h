#pragma once

#include <optional>

#include "platform/ui/Color.h"

namespace kit {

// What a view draws beneath its content: background colour, rounded corners, clipping and a border.
// The view's background colour and clipping are this layer's.
struct Layer {
    std::optional<Color> backgroundColor;
    double cornerRadius = 0;
    bool masksToBounds = false;
    double borderWidth = 0;
    Color borderColor = Color::black();
};

}  // namespace kit
