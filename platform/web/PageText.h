#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/foundation/Utf8Prefix.h"

namespace kit {

// Text a page supplies for the app's own dialogs (a script's alert, a download's name and site) is cut
// to a few hundred characters before a dialog sees it: laying out a page's 100 kB costs the main thread
// seconds, and such a dialog would push its buttons off screen.
inline constexpr std::size_t longestPageTextInDialogs = 600;

inline std::string pageTextForDialog(std::string_view text)
{
    return utf8Shortened(text, longestPageTextInDialogs);
}

}  // namespace kit
