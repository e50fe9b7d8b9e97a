#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/foundation/Value.h"

// What the fuzzers share. Each fuzzer calls setUp() from LLVMFuzzerInitialize, before anything else.
namespace fuzz {

// Gives the process a home of its own (its XDG folders in a scratch directory under $TMPDIR, removed at
// exit), so nothing the code under test writes or removes is the user's; quiets the log: every line
// is still formatted, as formatting is code under test too, but none is written; and installs the
// program's graphics backend.
void setUp();
const std::filesystem::path& scratch();

// The input as text, bytes unchanged.
inline std::string_view text(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// Values read back compare equal: as Value's ==, except that NaN equals NaN.
bool sameValue(const kit::Value& a, const kit::Value& b);

// Stops the fuzzer on a finding that is no crash (a round trip that changed a value, a broken promise of
// an interface), saying what and showing the texts involved, so libFuzzer keeps the input.
[[noreturn]] void finding(std::string_view what, std::string_view first = {}, std::string_view second = {});

}  // namespace fuzz
