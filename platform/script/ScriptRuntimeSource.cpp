/*
 * Hands out the runtime script that is compiled into the program.
 */
#include "platform/script/ScriptRuntimeSource.h"

#include "platform/script/scripts/runtime.js.h"

namespace kit {

std::string_view scriptRuntimeSource()
{
    return runtimeScript;
}

}  // namespace kit
