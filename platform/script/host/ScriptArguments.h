#pragma once

#include <string>

#include <jsc/jsc.h>

#include "platform/script/ScriptError.h"

namespace kit {

// Reading what the script passed to a native function, leniently: a missing or mistyped argument
// reads as null, 0, false or "". Script thread.
namespace ScriptArguments {

JSCValue* at(GPtrArray* arguments, guint index);
double number(GPtrArray* arguments, guint index);
// 0 for what is no finite number.
int integer(GPtrArray* arguments, guint index);
bool boolean(GPtrArray* arguments, guint index);
std::string text(GPtrArray* arguments, guint index);

}  // namespace ScriptArguments

// What an exception the engine caught says, and where it was thrown.
ScriptError scriptErrorFrom(JSCException* exception);

}  // namespace kit
