/*
 * Asks the C++ ABI's demangler for a readable type name and copies it, since the demangler's
 * malloc'd buffer is freed on return; on failure the input is copied instead.
 */
#include "platform/foundation/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>

#include "platform/foundation/Unique.h"

namespace kit {

std::string demangledTypeName(const char* mangledName)
{
    int status = 0;
    Unique<char, std::free> readable(abi::__cxa_demangle(mangledName, nullptr, nullptr, &status));
    return status == 0 && readable ? std::string(readable.get()) : std::string(mangledName);
}

}  // namespace kit
