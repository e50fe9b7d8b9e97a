#include "platform/script/modules/ExceptionsManagerModule.h"

#include <fmt/format.h>

#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/foundation/Utf8Prefix.h"
#include "platform/script/ScriptBridge.h"
#include "platform/script/modules/ModuleArguments.h"

namespace kit {
namespace {

// A message, or a component stack, can run to pages; the log keeps its start.
constexpr size_t maximumMessageBytes = 2000;

std::string textOf(const Value& value)
{
    if (value.is_number() && std::isfinite(value.get<double>()))
        return fmt::format("{}", static_cast<long long>(std::llround(value.get<double>())));
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return {};
    return moduleArguments::shown(value);
}

// "methodName (file:line:column)" for the top frame, or empty when the stack says nothing usable.
std::string topFrame(const Value& stack)
{
    if (!stack.is_array() || stack.empty() || !stack[0].is_object())
        return {};
    const Value& frame = stack[0];
    const auto number = [&](const char* key) -> std::string {
        const auto found = frame.find(key);
        if (found == frame.end() || !found->is_number())
            return "?";
        return fmt::format("{}", static_cast<long long>(std::llround(found->get<double>())));
    };
    const auto method = frame.find("methodName");
    const auto file = frame.find("file");
    return fmt::format("{} ({}:{}:{})", method != frame.end() ? textOf(*method) : std::string("?"),
                       file != frame.end() ? textOf(*file) : std::string("?"), number("lineNumber"), number("column"));
}

}  // namespace

std::shared_ptr<ExceptionsManagerModule> ExceptionsManagerModule::create()
{
    return std::shared_ptr<ExceptionsManagerModule>(new ExceptionsManagerModule);
}

ExceptionsManagerModule::ExceptionsManagerModule()
{
    exportMethod({"", "reportFatalException:(NSString *)message stack:(NSArray *)stack exceptionId:(double)exceptionId", false},
                 [this](const ScriptCall& call) {
                     report(call.argument(0), call.argument(1), call.argument(2), true, "fatal");
                 });
    exportMethod({"", "reportSoftException:(NSString *)message stack:(NSArray *)stack exceptionId:(double)exceptionId", false},
                 [this](const ScriptCall& call) {
                     report(call.argument(0), call.argument(1), call.argument(2), false, "soft");
                 });
    exportMethod({"", "reportException:(NSDictionary *)data", false}, [this](const ScriptCall& call) {
        const Value& data = call.argument(0);
        if (!data.is_object()) {
            log::error("ExceptionsManager.reportException: expected the exception's data as an object, got {}",
                       moduleArguments::shown(data));
            return;
        }
        const bool fatal = data.value("isFatal", false) == true;
        report(data.contains("message") ? data["message"] : Value(), data.contains("stack") ? data["stack"] : Value(),
               data.contains("id") ? data["id"] : Value(), fatal, fatal ? "fatal" : "soft");
    });
    exportMethod({"", "updateExceptionMessage:(NSString *)message stack:(NSArray *)stack exceptionId:(double)exceptionId", false},
                 [](const ScriptCall& call) {
                     const ScriptError error = errorFrom(call.argument(0), call.argument(1));
                     log::info("Script exception {} now reads: {}", textOf(call.argument(2)), error.message);
                 });
    exportMethod({"", "dismissRedbox", false}, [](const ScriptCall&) {});
}

ScriptError ExceptionsManagerModule::errorFrom(const Value& message, const Value& stack)
{
    ScriptError error;
    error.message = textOf(message);
    error.message = utf8Shortened(error.message, maximumMessageBytes);
    if (error.message.empty())
        error.message = "(no message)";
    if (stack.is_array() && !stack.empty() && stack[0].is_object()) {
        const Value& frame = stack[0];
        if (frame.contains("file") && frame["file"].is_string())
            error.sourceURL = frame["file"].get<std::string>();
        if (frame.contains("lineNumber") && frame["lineNumber"].is_number()) {
            const double line = frame["lineNumber"].get<double>();
            if (line >= 0 && line < 4e9)
                error.line = static_cast<unsigned>(line);
        }
    }
    return error;
}

void ExceptionsManagerModule::report(const Value& message, const Value& stack, const Value& id, bool fatal, const char* how)
{
    const ScriptError error = errorFrom(message, stack);
    const std::string frame = topFrame(stack);
    const std::string where = frame.empty() ? std::string() : " — at " + frame;
    if (fatal)
        log::error("Script exception ({}, {}): {}{}", how, textOf(id), error.message, where);
    else
        log::warn("Script exception ({}, {}): {}{}", how, textOf(id), error.message, where);
    if (!fatal)
        return;
    ScriptBridge::errors().notify(error);
    if (auto bridge = this->bridge())
        bridge->scriptDidFail(error);
}

}  // namespace kit
