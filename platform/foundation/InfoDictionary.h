#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace kit {

// The app's bundle metadata: the top-level dictionary of an Info.plist (XML or binary), read once
// and then immutable, so any thread may read it. Every failed lookup names the file and the key.
class InfoDictionary {
public:
    static Result<InfoDictionary> load(const std::filesystem::path& file);

    // The app's own Info.plist, loaded on first use. If it cannot be loaded that is logged once and
    // every lookup fails, saying why.
    static const InfoDictionary& main();
    // $TALVENOR_INFO_PLIST when set, else Info.plist beside the executable.
    static std::filesystem::path mainPath();

    Result<Value> value(std::string_view key) const;
    // Fails also when the key holds something other than a string.
    Result<std::string> string(std::string_view key) const;

    const std::filesystem::path& file() const { return file_; }

private:
    InfoDictionary(std::filesystem::path file, Value entries, std::string loadError);

    std::filesystem::path file_;
    Value entries_;
    // Set when the file could not be loaded; lookups report it.
    std::string loadError_;
};

}  // namespace kit
