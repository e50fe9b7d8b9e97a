#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

typedef struct _GVariant GVariant;

namespace kit::gtk {

// The user messages our web-process extension sends a page's view, read from their parameters as the
// UI process receives them. The page's process runs the page's scripts, so nothing in a message is
// trusted: each reader checks the parameters' type and gives none, having logged why, for anything
// else. Any thread; the parameters stay the caller's.

// ScriptContextCreatedMessage: the main frame's new context and its document's address.
struct ScriptContextCreated {
    std::uint64_t serial = 0;
    std::string address;
};
std::optional<ScriptContextCreated> scriptContextCreatedFrom(GVariant* parameters);

// PageObjectCalledMessage. Arguments that are not a JSON array drop the call.
struct PageObjectCall {
    std::uint64_t contextSerial = 0;
    std::string object;
    std::string method;
    Value arguments;
    bool userGesture = false;
};
std::optional<PageObjectCall> pageObjectCallFrom(GVariant* parameters);

// PageLogMessage: each line with how many times in a row it came, and how many were dropped.
struct PageLog {
    struct Line {
        std::string text;
        std::uint32_t times = 1;
    };
    std::vector<Line> lines;
    std::uint64_t dropped = 0;
};
std::optional<PageLog> pageLogFrom(GVariant* parameters);

}  // namespace kit::gtk
