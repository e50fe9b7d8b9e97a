#pragma once

#include <cstdint>

#include "platform/ui/Color.h"

// Colour helpers as class operations; there are no instances.
class Utility {
public:
    Utility() = delete;

    // The lowest 24 bits are red, green and blue, 8 bits each, red highest; higher bits are ignored.
    static kit::Color colorWithHex(std::int64_t value);
    static kit::Color colorWithHex(std::int64_t value, double alpha);
    static kit::Color HEX2Color(std::int64_t value, double alpha);
    // Red, green, blue and alpha each from 0 to 254/255.
    static kit::Color colorWithRandom();
};
