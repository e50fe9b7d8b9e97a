// Property lists as they come from disk (preferences, Info.plist, anything put in their place): any
// bytes are read, and whatever reads as a property list must go through the app's round trips
// unchanged. The tree as read, written as XML and read again, gives the same value; and the value made
// a property list again (as user defaults store it), written and read, gives the same value too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Plist.h"

namespace {

std::string shown(const kit::Value& value)
{
    return value.dump(-1, ' ', true, kit::Value::error_handler_t::replace);
}

// Writes the tree as XML and reads it back.
kit::Value throughXML(plist_t node, std::string_view input)
{
    auto xml = kit::Plist::toXML(node);
    if (!xml)
        fuzz::finding("a property list that was read cannot be written as XML: " + xml.error(), input);
    auto again = kit::Plist::parse(xml.value());
    if (!again)
        fuzz::finding("the XML written for a property list does not read: " + again.error(), xml.value());
    return kit::Plist::toValue(again.value().get());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto input = fuzz::text(data, size);
    auto root = kit::Plist::parse(input);
    if (!root)
        return 0;
    const kit::Value value = kit::Plist::toValue(root.value().get());

    const kit::Value rewritten = throughXML(root.value().get(), input);
    if (!fuzz::sameValue(value, rewritten))
        fuzz::finding("a property list written as XML and read again holds other values", shown(value),
                      shown(rewritten));

    // A value with a null in it (a node nested too deep, one of no type) has no property list form.
    auto made = kit::Plist::fromValue(value);
    if (!made)
        return 0;
    const kit::Value stored = throughXML(made.value().get(), input);
    if (!fuzz::sameValue(value, stored))
        fuzz::finding("a value stored as a property list and read again differs", shown(value), shown(stored));
    return 0;
}
