#pragma once

#include <string>

namespace kit::testing {

struct CommandResult {
    // Standard output and error together.
    std::string output;
    // The exit status; -1 when the command could not run or a signal ended it.
    int status = -1;
};

// Runs a shell command to its end.
CommandResult runShellCommand(const std::string& command);

}  // namespace kit::testing
