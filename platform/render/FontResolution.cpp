/*
 * Makes pango find and size fonts the same way for whoever measures or draws text. The aliases are
 * loaded into fontconfig's current configuration, pangoDescription names the family and size, and
 * configureTextContext sets the options that affect text widths.
 */
#include "platform/render/FontResolution.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <mutex>

#include "platform/foundation/Log.h"

namespace kit {
namespace {

// The phone's fonts are not installed here: its names fall back on the CJK fonts that are.
constexpr const char* aliases = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same">
    <family>PingFangSC-Light</family>
    <prefer><family>Noto Sans CJK SC</family><family>WenQuanYi Micro Hei</family></prefer>
  </alias>
  <alias binding="same">
    <family>PingFang SC</family>
    <prefer><family>Noto Sans CJK SC</family><family>WenQuanYi Micro Hei</family></prefer>
  </alias>
  <alias binding="same">
    <family>system-ui</family>
    <prefer><family>Noto Sans CJK SC</family><family>DejaVu Sans</family></prefer>
  </alias>
</fontconfig>
)";

}  // namespace

void ensureFontConfiguration()
{
    static std::once_flag once;
    // Threads that arrive during the first call wait until it has finished, so none looks a font
    // up before the aliases are in.
    std::call_once(once, [] {
        FcInit();
        FcConfig* config = FcConfigGetCurrent();
        if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(aliases), FcTrue))
            log::warn("fonts: could not load the font aliases; the phone's font names fall back on the default font");
    });
}

Unique<PangoFontDescription, pango_font_description_free> pangoDescription(const Font& font)
{
    ensureFontConfiguration();
    Unique<PangoFontDescription, pango_font_description_free> description(pango_font_description_new());
    pango_font_description_set_family(description.get(), font.name().c_str());
    // An absolute size is not multiplied by the context's resolution. Size 17 is stored as 17408
    // pango units.
    pango_font_description_set_absolute_size(description.get(), font.pointSize() * PANGO_SCALE);
    return description;
}

void configureTextContext(PangoContext* context)
{
    pango_cairo_context_set_resolution(context, 72);
    Unique<cairo_font_options_t, cairo_font_options_destroy> options(cairo_font_options_create());
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options.get());
    // Rounding would move glyphs to whole units, and the error would add up along a line and
    // change its width with the scale.
    pango_context_set_round_glyph_positions(context, FALSE);
}

}  // namespace kit
