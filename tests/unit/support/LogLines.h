#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Log.h"

namespace kit::testing {

// Every log line written while it exists, whatever the level and the thread.
class LogLines {
public:
    LogLines()
    {
        log::setTap([this](log::Level, std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        });
    }
    ~LogLines() { log::setTap(nullptr); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // The lines so far, forgetting them.
    std::vector<std::string> take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }
    // Whether a line so far holds the text.
    bool any(std::string_view part) { return count(part) > 0; }
    // How many lines so far hold the text.
    std::size_t count(std::string_view part)
    {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(
            std::count_if(lines_.begin(), lines_.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; }));
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace kit::testing
