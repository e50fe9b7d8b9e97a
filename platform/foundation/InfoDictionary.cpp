/*
 * Loads a plist's top-level dictionary into a Value and answers lookups from it. load() hands a
 * failure to its caller, whereas main() keeps an instance without entries that records the error,
 * so its callers get an object either way and learn the reason from a lookup. string() goes
 * through value() and passes its errors on.
 */
#include "platform/foundation/InfoDictionary.h"

#include <cstdlib>
#include <system_error>

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Plist.h"

namespace kit {

InfoDictionary::InfoDictionary(std::filesystem::path file, Value entries, std::string loadError)
    : file_(std::move(file))
    , entries_(std::move(entries))
    , loadError_(std::move(loadError))
{
}

Result<InfoDictionary> InfoDictionary::load(const std::filesystem::path& file)
{
    using Failure = Result<InfoDictionary>;
    auto root = Plist::read(file);
    if (!root)
        return Failure::failure(fmt::format("cannot load the info dictionary: {}", root.error()));
    // Lookups search entries_ by key, so a plist whose root is an array, say, is refused here.
    if (plist_get_node_type(root.value().get()) != PLIST_DICT)
        return Failure::failure(fmt::format("cannot load the info dictionary: {} does not hold a dictionary", file.string()));
    // The empty load error is what marks the instance as loaded.
    return InfoDictionary(file, Plist::toValue(root.value().get()), {});
}

std::filesystem::path InfoDictionary::mainPath()
{
    // A variable set to the empty string counts as unset.
    if (const char* configured = std::getenv("TALVENOR_INFO_PLIST"); configured && *configured)
        return configured;
    if (const auto resources = Paths::resourcesDirectory())
        return *resources / "Info.plist";
    // Named in the error that follows: where a build folder has it.
    std::error_code error;
    // If the link cannot be read, the current directory stands in for the executable's.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::current_path(error) : executable.parent_path()) / "Info.plist";
}

const InfoDictionary& InfoDictionary::main()
{
    // Initialized once, even when threads race to the first call; changing the environment
    // variable afterwards has no effect.
    static const InfoDictionary instance = [] {
        const auto file = mainPath();
        auto loaded = load(file);
        if (loaded)
            return std::move(loaded).value();
        log::error("InfoDictionary: {}", loaded.error());
        return InfoDictionary(file, Value::object(), loaded.error());
    }();
    return instance;
}

Result<Value> InfoDictionary::value(std::string_view key) const
{
    // Tested before the search, so the caller hears why the file did not load rather than that a
    // key is missing.
    if (!loadError_.empty())
        return Result<Value>::failure(fmt::format("no key \"{}\": {}", key, loadError_));
    const auto found = entries_.find(key);
    if (found == entries_.end())
        return Result<Value>::failure(fmt::format("{} has no key \"{}\"", file_.string(), key));
    return *found;
}

Result<std::string> InfoDictionary::string(std::string_view key) const
{
    auto found = value(key);
    if (!found)
        return Result<std::string>::failure(found.error());
    // Nothing is converted: a key holding the number 5 fails, with its type named in the error.
    if (!found.value().is_string())
        return Result<std::string>::failure(
            fmt::format("key \"{}\" in {} holds a {}, not a string", key, file_.string(), found.value().type_name()));
    return found.value().get<std::string>();
}

}  // namespace kit
