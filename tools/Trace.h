#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Result.h"
#include "platform/foundation/Unique.h"
#include "platform/foundation/Value.h"

// `talvenor run --trace FILE`: one JSON object per line for what the app does that a person or a
// test would want to follow — events to the script layer, notifications, console and log lines,
// navigation, toasts, alerts, opened addresses, orientation, the splash and bundle updates — each
// with `t`, the seconds since the trace began, and `type`. Each line also goes to the observer, if one
// is set (the control interface's events). Any thread.
class Trace : public std::enable_shared_from_this<Trace> {
public:
    using Observer = std::function<void(const std::string& line)>;

    static kit::Result<std::shared_ptr<Trace>> open(const std::filesystem::path& file);
    // A trace that writes no file: its lines go to the observer alone.
    static std::shared_ptr<Trace> withoutFile();

    // Listens to everything it traces, for the rest of the process.
    void attach();
    void record(const std::string& type, kit::Value fields);
    // Called with each line (without its line end), on the thread that traced it, while the trace holds
    // its lock: the observer must not log or trace.
    void setObserver(Observer observer);

private:
    explicit Trace(std::FILE* file) : file_(file) {}

    std::mutex mutex_;
    kit::Unique<std::FILE, std::fclose> file_;
    Observer observer_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
