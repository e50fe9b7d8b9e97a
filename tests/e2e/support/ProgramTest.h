#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "tests/unit/support/TemporaryDirectory.h"

namespace kit::testing {

// Starts `COMMAND ARGUMENTS...` (the command found on PATH) in a process group of its own, with its data,
// caches and preferences, and those of what it starts, under `home`; -1 if it could not. With an
// `output` file, its standard output and error go there.
pid_t spawnInHome(const std::filesystem::path& home, std::vector<std::string> command,
                  const std::filesystem::path& output = {});
// The same for `talvenor ARGUMENTS...`.
pid_t spawnProgram(const std::filesystem::path& home, std::vector<std::string> arguments,
                   const std::filesystem::path& output = {});
// Waits up to `timeout` for it to stop, then ends what is left of its group: its exit status, or -1 when
// a signal ended it or it had to be killed.
int waitForProgram(pid_t child, std::chrono::seconds timeout);

// Runs the real program with a bundle of the test's own and an Info.plist whose site is 127.0.0.1;
// what it did is read from its trace (one JSON object per line: console and log lines, events).
class ProgramTest : public ::testing::Test {
protected:
    void TearDown() override { stop(); }

    // Headless unless `windowed`; `options` go to `talvenor run` as they are. The program stops when the
    // test ends, or at the latest after a bound no test comes near.
    void startProgram(const std::string& bundleSource, bool windowed = false, std::vector<std::string> options = {});
    // Writes the bundle and Info.plist under `home`: the arguments of `talvenor run` for them. The
    // bundle is the tests' React Native app (support/harness) with `bundleSource` after it, unless
    // `wholeBundle` says the source is a whole bundle of its own.
    std::vector<std::string> prepareRun(const std::string& bundleSource) const;
    // Asks it to stop with SIGTERM, as a user's Ctrl-C does, and waits: its exit status, 0 when it
    // stopped cleanly, -1 when it did not run or a signal ended it.
    int stop();

    std::filesystem::path trace() const { return home / "trace.jsonl"; }
    std::vector<Value> traced() const;
    // Whether a console or log line of the trace holds the text.
    bool saw(const std::string& text) const;
    // The traced lines that hold the text.
    std::vector<std::string> linesWith(const std::string& text) const;
    // How many of the bundle's console lines hold the text (each is also in the log, as "[script] …").
    std::size_t consoleLinesWith(const std::string& text) const;
    // Waits for `done` to hold, looking again and again, while the test's main context keeps running.
    // Not the tests' waitUntil: what it waits on is another process (the program and the web
    // processes it starts, seen through its trace), and it turns the default GLib context only so
    // that the test's own servers keep answering, without the main queue. Its bound, 60 s, is twice
    // waitUntil's: a program starting its web processes on a slow, busy machine or under the
    // sanitizers takes longer than anything within one process.
    static bool eventually(const std::function<bool()>& done, double seconds = 60);

    TemporaryDirectory home;
    // The station's site for the next start (Info.plist's domainOwn).
    std::string domainOwn = "http://127.0.0.1";
    // More Info.plist entries for the next start, as plist XML ("<key>K</key><string>V</string>").
    std::string infoEntries;
    bool wholeBundle = false;
    // Where the next start's standard output and error go; the test's own output when empty.
    std::filesystem::path output;
    pid_t child = 0;
};

}  // namespace kit::testing
