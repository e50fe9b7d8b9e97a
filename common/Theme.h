#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

// The shared fonts, colours, pictures and bar heights. Each is made on first use, exactly once for
// the life of the process (under a once-only guard), and the same object is handed out afterwards.

// The height of the bar's row below the status bar, and the loading box's offset.
inline constexpr double navigationRowHeight = 44.0;

// The application's status-bar height at first use (0 if the bar was hidden then).
double statusBarHeight();
// statusBarHeight() + 44.
double navigationBarHeight();

// "PingFangSC-Light" at 12, 14, 16 and 18 points.
const kit::FontPtr& lightFont12();
const kit::FontPtr& lightFont14();
const kit::FontPtr& lightFont16();
const kit::FontPtr& lightFont18();

const kit::Color& pageBackgroundColor();       // #F8F8F8: page background, loading box
const kit::Color& placeholderTextColor();      // #999999: placeholder text
const kit::Color& loadingTextColor();          // #666666: loading text
const kit::Color& progressBarColor();          // #FF9B39: page progress
const kit::Color& placeholderSubTextColor();   // #FF935C: placeholder second text
const kit::Color& barTitleColor();             // #FFFFFF: bar title
const kit::Color& retryButtonColor();          // #F54252
const kit::Color& retryButtonPressedColor();   // #E53444
// 1-by-1 pictures of the two retry-button colours.
const kit::ImagePtr& retryButtonImage();
const kit::ImagePtr& retryButtonPressedImage();
