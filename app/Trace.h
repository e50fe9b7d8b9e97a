#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/Result.h"
#include "platform/foundation/Unique.h"
#include "platform/foundation/Value.h"

// `talvenor run --trace FILE`: one JSON object per line for what the app does that a person or a
// test would want to follow — events to the script layer, notifications, console and log lines,
// navigation, toasts, alerts, opened addresses, orientation and the splash — each with `t`, the
// seconds since the trace began, and `type`. Any thread.
class Trace : public std::enable_shared_from_this<Trace> {
public:
    static kit::Result<std::shared_ptr<Trace>> open(const std::filesystem::path& file);

    // Listens to everything it traces, for the rest of the process.
    void attach();
    void record(const std::string& type, kit::Value fields);

private:
    explicit Trace(std::FILE* file) : file_(file) {}

    std::mutex mutex_;
    kit::Unique<std::FILE, std::fclose> file_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
