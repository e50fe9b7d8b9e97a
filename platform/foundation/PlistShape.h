#pragma once

#include <cstddef>
#include <string_view>

#include "platform/foundation/Result.h"

namespace kit {

// libplist parses and writes property lists recursively and copies every object
// a binary list refers to, however often it is referred to. A document nested a
// few thousand levels deep overflows the stack; a binary list whose objects
// refer to each other twice per level expands beyond any memory. This scan
// measures a document's shape without recursion before libplist sees it, and
// refuses what is deeper or bigger than a sane document. It does not validate
// everything libplist will check.
struct PlistShape {
    // Deep enough for any real document, shallow enough for libplist's recursion
    // on any thread's stack.
    static constexpr int maximumDepth = 256;
    // Objects after expanding every reference: far more than preferences or
    // bundle metadata hold.
    static constexpr std::size_t maximumObjects = 1'000'000;

    // Binary ("bplist00") or XML; anything else passes, for the parser to refuse.
    static Status check(std::string_view bytes);
};

}  // namespace kit
