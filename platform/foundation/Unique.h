#pragma once

#include <memory>

namespace kit {

// Owns a C library object and frees it with the library's own function: Unique<GUri, g_uri_unref>.
template <auto Free>
struct FreeWith {
    template <typename T>
    void operator()(T* pointer) const { Free(pointer); }
};

template <typename T, auto Free>
using Unique = std::unique_ptr<T, FreeWith<Free>>;

}  // namespace kit
