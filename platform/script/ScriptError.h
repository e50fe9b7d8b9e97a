#pragma once

#include <string>

namespace kit {

// A script error as the user and the log see it: what went wrong and where. The line is 1-based;
// 0 when the error came with no place.
struct ScriptError {
    std::string message;
    std::string sourceURL;
    unsigned line = 0;

    // "file:line", or empty when the error came with no place.
    std::string place() const
    {
        if (sourceURL.empty() && line == 0)
            return {};
        return (sourceURL.empty() ? std::string("<unknown>") : sourceURL) + ":" + std::to_string(line);
    }
    // "message (file:line)", or the message alone when the place is unknown.
    std::string describe() const
    {
        const std::string where = place();
        return where.empty() ? message : message + " (" + where + ")";
    }
};

}  // namespace kit
