/*
 * Runs the command through popen and gathers its output until end of file, then takes the exit
 * status from pclose.
 */
#include "tests/e2e/support/ShellCommand.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace kit::testing {

CommandResult runShellCommand(const std::string& command)
{
    CommandResult ran;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return ran;
    // A longer line arrives in pieces, joined here.
    std::array<char, 512> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe))
        ran.output += buffer.data();
    const int status = ::pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

}  // namespace kit::testing
