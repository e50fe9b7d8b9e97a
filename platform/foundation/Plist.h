#pragma once

#include <plist/plist.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/foundation/Result.h"
#include "platform/foundation/Unique.h"
#include "platform/foundation/Value.h"

namespace kit {

// An owned libplist tree (plist_t is a void*); freeing the root frees every node under it.
using PlistNode = Unique<void, plist_free>;

// A thin layer over libplist: reads property lists (XML or binary), writes XML, and converts between
// plist trees and Value. Stateless; any thread.
//
// Integers: libplist 2.2 only has an unsigned 64-bit integer, so a signed integer is stored as its
// two's-complement bit pattern and read back as a signed one (the XML says -5, as other readers
// expect). Unsigned values above INT64_MAX therefore read back negative.
// Types JSON lacks are read as: data → a Value binary; date → whole seconds since 1970-01-01 UTC as a
// real (the XML form has no fractions); UID → {"CF$UID": n}, as the XML form writes it. A Value binary
// is written back as data; dates cannot be made from a Value.
// Text: libplist's strings end at a NUL, so text is read up to its first NUL, and a Value string or key
// holding one has no plist form.
class Plist {
public:
    // Bytes in either format. Garbage, an empty buffer or a truncated document is an error.
    static Result<PlistNode> parse(std::string_view bytes);
    static Result<PlistNode> read(const std::filesystem::path& file);

    static Result<std::string> toXML(plist_t node);

    // Null has no plist form: a null anywhere in the value is an error naming where it sits.
    static Result<PlistNode> fromValue(const Value& value);
    // Never fails: a node nested deeper than any sane document, or one of no type, becomes null.
    static Value toValue(plist_t node);

    static PlistNode newDictionary();
};

}  // namespace kit
