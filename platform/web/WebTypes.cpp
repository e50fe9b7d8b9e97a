/*
 * Turns script messages and process endings into text for people to read.
 */
#include "platform/web/WebTypes.h"

#include "platform/foundation/Utf8Prefix.h"

namespace kit {

std::string WebScriptMessage::description() const
{
    // A page decides how long its message is; the log line keeps its start.
    constexpr std::size_t longestBody = 2000;
    // The replace handler substitutes invalid UTF-8; the default one would throw from a log line.
    std::string text = body.dump(-1, ' ', false, Value::error_handler_t::replace);
    // The size added is the whole text's, read before the assignment: a 5000-byte body ends in "…
    // (5000 bytes)".
    if (text.size() > longestBody)
        text = std::string(utf8Prefix(text, longestBody)) + "… (" + std::to_string(text.size()) + " bytes)";
    return "<WebScriptMessage name=" + name + " body=" + text + ">";
}

std::string describe(WebProcessTermination reason)
{
    switch (reason) {
    case WebProcessTermination::crashed:
        return "the web content process crashed";
    case WebProcessTermination::exceededMemoryLimit:
        return "the web content process exceeded its memory limit";
    case WebProcessTermination::terminatedByApp:
        return "the web content process was ended by the app";
    }
    // Reached only by a value outside the enumerators.
    return "the web content process ended";
}

}  // namespace kit
