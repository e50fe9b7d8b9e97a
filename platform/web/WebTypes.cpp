#include "platform/web/WebTypes.h"

namespace kit {

std::string WebScriptMessage::description() const
{
    return "<WebScriptMessage name=" + name + " body=" + body.dump(-1, ' ', false, Value::error_handler_t::replace) + ">";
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
