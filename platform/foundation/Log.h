#pragma once

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

// The app's log: each line goes to the systemd journal, with its level as the priority, when stderr is
// connected to it (a program the desktop or systemd started); otherwise to stderr with its time and
// level. Texts are written as given, in UTF-8. Safe to use from any thread.
namespace kit::log {

enum class Level { debug, info, warn, error };

void write(Level level, std::string_view message);
bool enabled(Level level);
// The lowest level written; info unless TALVENOR_LOG names another (debug, info, warn, error).
void setLevel(Level level);

// A secret as a log line may show it: its first and last two characters, stars between (all stars
// when it is that short), so a person can tell two apart without learning either.
std::string masked(std::string_view secret);

// Tests listen to every line written, whatever the level. An empty tap stops listening.
using Tap = std::function<void(Level, std::string_view)>;
void setTap(Tap tap);

template <typename... Args>
void debug(fmt::format_string<Args...> format, Args&&... args)
{
    if (enabled(Level::debug))
        write(Level::debug, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void info(fmt::format_string<Args...> format, Args&&... args)
{
    if (enabled(Level::info))
        write(Level::info, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void warn(fmt::format_string<Args...> format, Args&&... args)
{
    if (enabled(Level::warn))
        write(Level::warn, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void error(fmt::format_string<Args...> format, Args&&... args)
{
    if (enabled(Level::error))
        write(Level::error, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace kit::log
