/*
 * Paints the clock as a Pango layout and the battery as three Cairo shapes, in one colour picked
 * from the style. Both sit on a shared centre line, set in from the frame's sides by the same
 * margin. Cairo's state is saved before the first change and restored after the last, so the
 * caller keeps its own colour and line width.
 */
#include "platform/gtk/StatusBarPainter.h"

#include <pango/pangocairo.h>

#include <algorithm>

#include "platform/foundation/GRef.h"
#include "platform/foundation/Unique.h"

namespace kit::gtk {
namespace {

constexpr double sideMargin = 24;
constexpr double batteryWidth = 24;
constexpr double batteryHeight = 11.5;
constexpr double batteryCharge = 0.8;

void roundedRect(cairo_t* cairo, double x, double y, double width, double height, double radius)
{
    // Without this, Cairo would draw a line from a current point left on the context to the first
    // arc.
    cairo_new_sub_path(cairo);
    cairo_arc(cairo, x + width - radius, y + radius, radius, -G_PI_2, 0);
    cairo_arc(cairo, x + width - radius, y + height - radius, radius, 0, G_PI_2);
    cairo_arc(cairo, x + radius, y + height - radius, radius, G_PI_2, G_PI);
    cairo_arc(cairo, x + radius, y + radius, radius, G_PI, 3 * G_PI_2);
    cairo_close_path(cairo);
}

}  // namespace

// The centre line is at y 10 for a frame 20 high at 0, and at 44 - 10 - 8 = 26 for one 44 high.
void StatusBarPainter::draw(cairo_t* cairo, const Rect& frame, UIStatusBarStyle style, std::time_t now)
{
    if (frame.isEmpty())
        return;
    const double shade = style == UIStatusBarStyleLightContent ? 1.0 : 0.0;
    // The bar's contents sit in its lower part on a notched phone, centred on a classic one.
    const double middle = frame.maxY() - std::min(frame.height(), 20.0) / 2 - std::max(0.0, frame.height() - 20) / 3;

    cairo_save(cairo);
    cairo_set_source_rgb(cairo, shade, shade, shade);

    std::tm local{};
    localtime_r(&now, &local);
    char time[8];
    std::strftime(time, sizeof time, "%H:%M", &local);
    const GRef<PangoLayout> layout = GRef<PangoLayout>::adopt(pango_cairo_create_layout(cairo));
    const Unique<PangoFontDescription, pango_font_description_free> font(pango_font_description_from_string("Sans Bold 12"));
    pango_layout_set_font_description(layout.get(), font.get());
    pango_layout_set_text(layout.get(), time, -1);
    int width = 0;
    int height = 0;
    pango_layout_get_size(layout.get(), &width, &height);
    // Pango measures in units of 1/PANGO_SCALE, and the layout is placed by its top left corner.
    cairo_move_to(cairo, frame.minX() + sideMargin, middle - height / PANGO_SCALE / 2.0);
    pango_cairo_show_layout(cairo, layout.get());

    const double x = frame.maxX() - sideMargin - batteryWidth;
    const double y = middle - batteryHeight / 2;
    cairo_set_line_width(cairo, 1);
    // A stroke straddles its path, so half a line's inset keeps the outline within the 24 by 11.5
    // box.
    roundedRect(cairo, x + 0.5, y + 0.5, batteryWidth - 1, batteryHeight - 1, 3);
    cairo_stroke(cairo);
    // At a charge of 0.8 this fills 16 of the 20 points inside.
    roundedRect(cairo, x + 2, y + 2, (batteryWidth - 4) * batteryCharge, batteryHeight - 4, 1.5);
    cairo_fill(cairo);
    cairo_rectangle(cairo, x + batteryWidth + 1, y + batteryHeight / 2 - 2, 1.5, 4);
    cairo_fill(cairo);
    cairo_restore(cairo);
}

}  // namespace kit::gtk
