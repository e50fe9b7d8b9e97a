// The preferences file as the app finds it at start, whatever is in it. Loading takes a dictionary as
// it is and never destroys anything else (a bad file is moved aside, byte for byte); what was loaded
// reads back as the file said, and survives a save and a fresh load beside a value the app set.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Plist.h"
#include "platform/foundation/UserDefaults.h"

namespace {

std::string shown(const std::optional<kit::Value>& value)
{
    return value ? value->dump(-1, ' ', true, kit::Value::error_handler_t::replace) : "(nothing)";
}

std::string contents(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Every key of `expected` reads back as its value, through each of the typed readers too.
void expectKeys(const kit::UserDefaults& defaults, const kit::Value& expected, std::string_view when)
{
    for (const auto& [key, value] : expected.items()) {
        const auto found = defaults.objectForKey(key);
        if (!found || !fuzz::sameValue(*found, value))
            fuzz::finding(std::string(when) + ": the preference \"" + key + "\" does not read back as the file had it",
                          shown(value), shown(found));
        defaults.integerForKey(key);
        defaults.boolForKey(key);
        defaults.stringForKey(key);
    }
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
    const auto folder = fuzz::scratch() / "preferences";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto file = folder / "preferences.plist";
    std::ofstream(file, std::ios::binary).write(input.data(), static_cast<std::streamsize>(input.size()));

    // What the file holds, as the app reads property lists; nothing unless it is a dictionary.
    kit::Value expected = kit::Value::object();
    if (auto root = kit::Plist::parse(input); root && plist_get_node_type(root.value().get()) == PLIST_DICT)
        expected = kit::Plist::toValue(root.value().get());
    else
        expected = nullptr;

    const kit::Value added = {{"level", 3}, {"name", "玩家"}, {"sound", true}};
    {
        auto defaults = kit::UserDefaults::open(file);
        if (expected.is_object())
            expectKeys(*defaults, expected, "at load");
        defaults->setObject("fuzz.added", added);
        if (!defaults->synchronize())
            fuzz::finding("the preferences could not be saved", input);
    }

    if (!expected.is_object()) {
        // The bad file went aside untouched.
        bool kept = false;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().starts_with("preferences.plist.corrupt-"))
                kept = kept || contents(entry.path()) == input;
        if (!kept)
            fuzz::finding("a preferences file that could not be loaded was not kept aside as it was", input);
    }

    auto reloaded = kit::UserDefaults::open(file);
    if (expected.is_object()) {
        expected.erase("fuzz.added");
        expectKeys(*reloaded, expected, "after a save");
    }
    const auto readBack = reloaded->objectForKey("fuzz.added");
    if (!readBack || *readBack != added)
        fuzz::finding("a value the app set does not survive a save and a load", shown(added), shown(readBack));
    return 0;
}
