#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextAlignment.h"

namespace kit {

// Text in runs of their own style, laid out as one paragraph: what a label of the script layer's
// screens shows, with nested spans of other weights, sizes and colours. Lengths in points.
struct AttributedText {
    struct Span {
        std::string text{};
        // A family name as fontconfig knows it (the app's configuration teaches it the phone's names);
        // empty: the system font.
        std::string fontFamily{};
        double fontSize = 14;
        // 100 (thin) … 400 (regular) … 700 (bold) … 900 (black).
        int fontWeight = 400;
        bool italic = false;
        Color color = Color::black();
        std::optional<Color> backgroundColor{};
        bool underline = false;
        bool strikethrough = false;
        // Added between letters; 0: the font's own spacing.
        double letterSpacing = 0;
        friend bool operator==(const Span&, const Span&) = default;
    };
    enum class Ellipsize { tail, head, middle, clip };

    std::vector<Span> spans{};
    TextAlignment alignment = TextAlignment::left;
    // The distance between baselines; 0: the fonts' own.
    double lineHeight = 0;
    // At most this many lines, the last one cut as `ellipsize` says; 0: as many as the text needs.
    int numberOfLines = 0;
    Ellipsize ellipsize = Ellipsize::tail;

    bool empty() const
    {
        for (const auto& span : spans)
            if (!span.text.empty())
                return false;
        return true;
    }
    friend bool operator==(const AttributedText&, const AttributedText&) = default;
};

// The border of each side of a rectangle: its width and colour.
struct BorderSides {
    struct Side {
        double width = 0;
        Color color = Color::black();
        friend bool operator==(const Side&, const Side&) = default;
    };
    Side top{}, right{}, bottom{}, left{};
    bool isEmpty() const { return top.width <= 0 && right.width <= 0 && bottom.width <= 0 && left.width <= 0; }
    friend bool operator==(const BorderSides&, const BorderSides&) = default;
};

}  // namespace kit
