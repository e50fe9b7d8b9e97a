#include "platform/script/host/ScriptArguments.h"

#include <cmath>

#include "platform/foundation/Unique.h"

namespace kit {
namespace {

using CString = Unique<char, g_free>;

}  // namespace

namespace ScriptArguments {

JSCValue* at(GPtrArray* arguments, guint index)
{
    return arguments && index < arguments->len ? static_cast<JSCValue*>(arguments->pdata[index]) : nullptr;
}

double number(GPtrArray* arguments, guint index)
{
    JSCValue* value = at(arguments, index);
    return value && jsc_value_is_number(value) ? jsc_value_to_double(value) : 0;
}

int integer(GPtrArray* arguments, guint index)
{
    const double value = number(arguments, index);
    return std::isfinite(value) ? static_cast<int>(value) : 0;
}

bool boolean(GPtrArray* arguments, guint index)
{
    JSCValue* value = at(arguments, index);
    return value && jsc_value_to_boolean(value);
}

std::string text(GPtrArray* arguments, guint index)
{
    JSCValue* value = at(arguments, index);
    if (!value || jsc_value_is_undefined(value))
        return {};
    CString text(jsc_value_to_string(value));
    return text ? text.get() : std::string();
}

}  // namespace ScriptArguments

ScriptError scriptErrorFrom(JSCException* exception)
{
    ScriptError error;
    const char* name = jsc_exception_get_name(exception);
    const char* message = jsc_exception_get_message(exception);
    if (message) {
        error.message = name ? std::string(name) + ": " + message : std::string(message);
    } else {
        // A thrown value that is not an Error has no message of its own.
        CString text(jsc_exception_to_string(exception));
        error.message = text ? text.get() : "an unknown error";
    }
    if (const char* uri = jsc_exception_get_source_uri(exception))
        error.sourceURL = uri;
    error.line = jsc_exception_get_line_number(exception);
    return error;
}

}  // namespace kit
