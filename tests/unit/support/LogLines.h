#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

namespace kit::testing {

// Every log line written while it exists, whatever the level and the thread, with its level. The tests'
// one way to hear the log: it holds the log's tap while it lives.
class LogLines {
public:
    // Each line also wakes the main queue, so that a wait for a line written on another thread ends as
    // soon as the line is written.
    struct WakingTheMainQueue {};

    LogLines() { listen(false); }
    explicit LogLines(WakingTheMainQueue) { listen(true); }
    ~LogLines() { log::setTap(nullptr); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // The lines so far, forgetting them.
    std::vector<std::string> take()
    {
        std::lock_guard lock(heard_->mutex);
        std::vector<std::string> texts;
        for (auto& line : std::exchange(heard_->lines, {}))
            texts.push_back(std::move(line.text));
        return texts;
    }
    // The lines so far.
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(heard_->mutex);
        std::vector<std::string> texts;
        for (const auto& line : heard_->lines)
            texts.push_back(line.text);
        return texts;
    }
    // The lines so far written at `level`.
    std::vector<std::string> lines(log::Level level) const
    {
        std::lock_guard lock(heard_->mutex);
        std::vector<std::string> texts;
        for (const auto& line : heard_->lines)
            if (line.level == level)
                texts.push_back(line.text);
        return texts;
    }
    // How many lines so far were written at `level`.
    std::size_t count(log::Level level) const { return lines(level).size(); }
    // Whether a line so far holds the text.
    bool any(std::string_view part) const { return count(part) > 0; }
    // How many lines so far hold the text.
    std::size_t count(std::string_view part) const
    {
        std::lock_guard lock(heard_->mutex);
        return static_cast<std::size_t>(std::count_if(heard_->lines.begin(), heard_->lines.end(), [&](const Line& line) {
            return line.text.find(part) != std::string::npos;
        }));
    }
    // Whether a line so far is exactly the text.
    bool has(std::string_view text) const
    {
        std::lock_guard lock(heard_->mutex);
        return std::any_of(heard_->lines.begin(), heard_->lines.end(), [&](const Line& line) { return line.text == text; });
    }

private:
    struct Line {
        log::Level level;
        std::string text;
    };
    // Shared with the tap: the log calls a tap outside its lock, so a line may still arrive while this
    // object goes away.
    struct Heard {
        std::mutex mutex;
        std::vector<Line> lines;
    };

    void listen(bool wakeMainQueue)
    {
        log::setTap([heard = heard_, wakeMainQueue](log::Level level, std::string_view text) {
            {
                std::lock_guard lock(heard->mutex);
                heard->lines.push_back({level, std::string(text)});
            }
            if (wakeMainQueue)
                MainQueue::async([] {});
        });
    }

    std::shared_ptr<Heard> heard_ = std::make_shared<Heard>();
};

}  // namespace kit::testing
