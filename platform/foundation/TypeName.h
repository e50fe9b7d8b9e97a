#pragma once

#include <string>
#include <typeinfo>

namespace kit {

// A type's readable name as the compiler's demangler gives it ("kit::NavigationController"), or the
// mangled name when it cannot. Any thread.
std::string demangledTypeName(const char* mangledName);

// The readable name of the object's dynamic type.
template <typename Object>
std::string typeNameOf(const Object& object)
{
    return demangledTypeName(typeid(object).name());
}

}  // namespace kit
