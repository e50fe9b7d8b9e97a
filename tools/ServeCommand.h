#pragma once

#include <functional>
#include <optional>

// What the commands that serve until interrupted share (demo-site, push-service).

// The port of `talvenor NAME [--port N]` (0 when not given: any free port). None when the command
// line asked for the help (printed) or was wrong (said on stderr); `status` is then the exit status.
std::optional<int> parsePortOption(int argc, char** argv, const char* name, const std::function<void()>& printHelp,
                                   int& status);

// Runs the main loop until SIGINT or SIGTERM; the signals arrive as main-loop sources, so whatever
// serves stops on the main thread like any other work.
void serveUntilInterrupted();
