/*
 * Converts between JSON text and values, turning parse exceptions into failed results.
 */
#include "platform/foundation/Value.h"

namespace kit {

Result<Value> parseJSON(std::string_view text)
{
    try {
        return Value::parse(text);
    } catch (const Value::exception& error) {
        return Result<Value>::failure(error.what());
    }
}

std::string toJSON(const Value& value)
{
    // Indent -1 puts everything on one line, leaving the fill character unused.
    return value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

}  // namespace kit
