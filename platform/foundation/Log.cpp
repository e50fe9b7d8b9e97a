#include "platform/foundation/Log.h"

#include <glib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace kit::log {
namespace {

// How each level is told: to GLib, as the syslog priority the journal files and filters it by
// (journalctl -p), and in a line on stderr.
struct LevelNames {
    GLogLevelFlags glib;
    const char* priority;
    const char* word;
};

const LevelNames& namesOf(Level level)
{
    // In the order of Level. Our errors are not GLib's fatal ones: the app logs them and carries on.
    static const LevelNames names[] = {{G_LOG_LEVEL_DEBUG, "7", "debug"},
                                       {G_LOG_LEVEL_INFO, "6", "info"},
                                       {G_LOG_LEVEL_WARNING, "4", "warning"},
                                       {G_LOG_LEVEL_CRITICAL, "3", "error"}};
    return names[static_cast<int>(level)];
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

// A program the desktop or systemd starts has its stderr connected to the journal: its lines go there as
// entries of their own, with their priority. Anywhere else (a terminal, a pipe to a WebDriver or a
// test, a container's log) they go to stderr.
bool stderrIsTheJournal()
{
    static const bool journal = g_log_writer_is_journald(STDERR_FILENO);
    return journal;
}

bool sendToJournal(Level level, std::string_view message)
{
    const GLogField fields[] = {
        {"MESSAGE", message.data(), static_cast<gssize>(message.size())},
        {"PRIORITY", namesOf(level).priority, -1},
        {"SYSLOG_IDENTIFIER", "talvenor", -1},
        {"GLIB_DOMAIN", "talvenor", -1},
    };
    return g_log_writer_journald(namesOf(level).glib, fields, G_N_ELEMENTS(fields), nullptr) == G_LOG_WRITER_HANDLED;
}

// One line, "12:34:56.789 info text", written at once. The text stays UTF-8 whatever the locale: GLib's
// stream writer would convert it to the locale's character set, and in a container's C locale every
// Chinese character would become a question mark.
void writeToStderr(Level level, std::string_view message)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto milliseconds
        = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    const std::string line = fmt::format("{:02}:{:02}:{:02}.{:03} {} {}\n", local.tm_hour, local.tm_min, local.tm_sec,
                                         milliseconds, namesOf(level).word, message);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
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
    if (level < minimumLevel.load())
        return;
    if (!stderrIsTheJournal() || !sendToJournal(level, message))
        writeToStderr(level, message);
}

}  // namespace kit::log
