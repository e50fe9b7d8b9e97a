#pragma once

#include <string>

#include "platform/ui/AttributedText.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace kit {

// The size text takes in a font, wrapped at maxWidth (unlimited when not positive) to at most
// numberOfLines lines (0: any number). Measured by the installed GraphicsBackend, as a Painter lays the
// text out. Any thread.
Size measureText(const std::string& text, const Font& font, double maxWidth = 0, int numberOfLines = 1);
// The size the paragraph takes wrapped to maxWidth (0: unbounded), as Painter::drawAttributedText lays
// it out. Any thread.
Size measureAttributedText(const AttributedText& text, double maxWidth = 0);
// Where the caret stands before the byte `offset` of the paragraph's text (its spans' texts one after
// the other, without line breaks of their own: a text being edited gives its breaks as U+2028), laid
// out as measureAttributedText lays it out: a rectangle of no width, as tall as its line. An empty
// paragraph has its caret at the top left, as tall as its first span's line. Any thread.
Rect caretRectInText(const AttributedText& text, double maxWidth, std::size_t offset);
// The byte offset of the caret position nearest `point`, on a character boundary. Any thread.
std::size_t textOffsetAt(const AttributedText& text, double maxWidth, const Point& point);

}  // namespace kit
