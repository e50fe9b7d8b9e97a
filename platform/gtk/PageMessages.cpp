/*
 * Unpacks the GVariant parameters of three kinds of message into typed values, each reader first
 * checking the type through one shared test and returning nullopt, after a logged warning, when
 * the message cannot be used.
 */
#include "platform/gtk/PageMessages.h"

#include <glib.h>

#include "platform/foundation/Log.h"
#include "platform/gtk/extension/PageObjectsMessage.h"
#include "platform/gtk/extension/ScriptContextMessage.h"

namespace kit::gtk {
namespace {

bool hasType(GVariant* parameters, const char* format, const char* message)
{
    // g_variant_get needs a format that matches the value, so this test comes before any
    // unpacking; null parameters fail it too.
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(format)))
        return true;
    log::warn("web: {} arrived with parameters of type {}, expected {}; ignored", message,
              parameters ? g_variant_get_type_string(parameters) : "none", format);
    return false;
}

}  // namespace

std::optional<ScriptContextCreated> scriptContextCreatedFrom(GVariant* parameters)
{
    if (!hasType(parameters, ScriptContextCreatedFormat, ScriptContextCreatedMessage))
        return std::nullopt;
    guint64 serial = 0;
    const char* address = nullptr;
    // The & borrows the string from `parameters`, so nothing is freed here and the pointer lasts
    // no longer than the variant.
    g_variant_get(parameters, "(t&s)", &serial, &address);
    return ScriptContextCreated{serial, address ? address : ""};
}

std::optional<PageObjectCall> pageObjectCallFrom(GVariant* parameters)
{
    if (!hasType(parameters, PageObjectCalledFormat, PageObjectCalledMessage))
        return std::nullopt;
    guint64 serial = 0;
    const char* object = nullptr;
    const char* method = nullptr;
    const char* arguments = nullptr;
    gboolean userGesture = FALSE;
    g_variant_get(parameters, "(t&s&s&sb)", &serial, &object, &method, &arguments, &userGesture);
    // With exceptions off, malformed or empty text gives a non-array and is dropped below, as
    // {"a":1} is; [] passes as a call without arguments.
    auto parsed = Value::parse(arguments ? arguments : "", nullptr, false);
    if (!parsed.is_array()) {
        log::warn("web: the arguments of {}.{} are not a JSON array; the call is dropped", object, method);
        return std::nullopt;
    }
    return PageObjectCall{serial, object, method, std::move(parsed), userGesture != FALSE};
}

std::optional<PageLog> pageLogFrom(GVariant* parameters)
{
    if (!hasType(parameters, PageLogFormat, PageLogMessage))
        return std::nullopt;
    PageLog log;
    GVariantIter* lines = nullptr;
    g_variant_get(parameters, PageLogFormat, &lines, &log.dropped);
    const char* line = nullptr;
    guint32 times = 0;
    while (g_variant_iter_loop(lines, "(&su)", &line, &times))
        log.lines.push_back({line, times});
    // Unpacking the array allocated this iterator for the caller, and the loop does not free it.
    g_variant_iter_free(lines);
    return log;
}

}  // namespace kit::gtk
