#include "platform/web/WebTypes.h"

namespace kit {

std::string WebScriptMessage::description() const
{
    // A page decides how long its message is; the log line keeps its start.
    constexpr std::size_t longestBody = 2000;
    std::string text = body.dump(-1, ' ', false, Value::error_handler_t::replace);
    if (text.size() > longestBody) {
        std::size_t end = longestBody;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        text = text.substr(0, end) + "… (" + std::to_string(text.size()) + " bytes)";
    }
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
    return "the web content process ended";
}

}  // namespace kit
