#include "platform/foundation/Log.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/sinks/syslog_sink.h>

#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace kit::log {
namespace {

spdlog::level::level_enum toSpdlog(Level level)
{
    switch (level) {
    case Level::debug: return spdlog::level::debug;
    case Level::info: return spdlog::level::info;
    case Level::warn: return spdlog::level::warn;
    case Level::error: return spdlog::level::err;
    }
    return spdlog::level::info;
}

Level levelFromEnvironment()
{
    const char* name = std::getenv("TALVENOR_LOG");
    if (!name)
        return Level::info;
    const std::string text(name);
    if (text == "debug")
        return Level::debug;
    if (text == "warn")
        return Level::warn;
    if (text == "error")
        return Level::error;
    return Level::info;
}

std::atomic<Level> minimumLevel{levelFromEnvironment()};

spdlog::logger& logger()
{
    static const std::shared_ptr<spdlog::logger> instance = [] {
        std::vector<spdlog::sink_ptr> sinks;
        sinks.push_back(std::make_shared<spdlog::sinks::syslog_sink_mt>("talvenor", LOG_PID, LOG_USER, false));
        if (isatty(STDERR_FILENO))
            sinks.push_back(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
        auto made = std::make_shared<spdlog::logger>("talvenor", sinks.begin(), sinks.end());
        made->set_pattern("%H:%M:%S.%e %^%l%$ %v");
        made->set_level(spdlog::level::trace);
        return made;
    }();
    return *instance;
}

std::mutex tapMutex;
Tap currentTap;

}  // namespace

bool enabled(Level level)
{
    if (level >= minimumLevel.load())
        return true;
    std::lock_guard lock(tapMutex);
    return static_cast<bool>(currentTap);
}

void setLevel(Level level)
{
    minimumLevel.store(level);
}

std::string masked(std::string_view secret)
{
    if (secret.size() <= 4)
        return std::string(secret.size(), '*');
    return std::string(secret.substr(0, 2)) + std::string(secret.size() - 4, '*') +
           std::string(secret.substr(secret.size() - 2));
}

void setTap(Tap tap)
{
    std::lock_guard lock(tapMutex);
    currentTap = std::move(tap);
}

void write(Level level, std::string_view message)
{
    Tap tap;
    {
        std::lock_guard lock(tapMutex);
        tap = currentTap;
    }
    if (tap)
        tap(level, message);
    if (level >= minimumLevel.load())
        logger().log(toSpdlog(level), message);
}

}  // namespace kit::log
