#pragma once

#include <string_view>

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

// A colour from six hexadecimal digits, with or without a leading "#" (characters after the sixth are
// ignored). A pair without a hexadecimal digit reads as 0.
kit::Color colorFromHex(std::string_view text, double alpha);

// A 1-by-1 point image filled with the colour.
kit::ImagePtr solidColorImage(const kit::Color& color);
