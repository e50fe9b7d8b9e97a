#include "platform/services/UpdateStore.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileContents.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "platform/services/BundleSignature.h"

namespace kit::update {
namespace {

namespace fs = std::filesystem;

constexpr const char* bundleName = "main.jsbundle";
// Where a bundle is written before it is renamed to its version: never a valid bundle version.
constexpr const char* incomingPrefix = ".incoming-";

const char* trialName(Trial trial)
{
    switch (trial) {
    case Trial::proven:
        return "proven";
    case Trial::untried:
        return "untried";
    case Trial::running:
        return "running";
    }
    return "proven";
}

Trial trialNamed(const std::string& name)
{
    if (name == "untried")
        return Trial::untried;
    if (name == "running")
        return Trial::running;
    return Trial::proven;
}

Value bundleJSON(const std::optional<InstalledBundle>& bundle)
{
    if (!bundle)
        return nullptr;
    return {{"bundleVersion", bundle->bundleVersion}, {"sha256", bundle->sha256}};
}

// An installed bundle from the pointer; none for null. Anything else that is not a valid entry is an
// error, as it cannot be told from damage.
Result<std::optional<InstalledBundle>> bundleFrom(const Value& entry)
{
    using Answer = Result<std::optional<InstalledBundle>>;
    if (entry.is_null())
        return std::optional<InstalledBundle>();
    const auto version = entry.is_object() ? entry.find("bundleVersion") : entry.end();
    const auto digest = entry.is_object() ? entry.find("sha256") : entry.end();
    if (version == entry.end() || digest == entry.end() || !version->is_string() || !digest->is_string()
        || !isBundleVersion(version->get<std::string>()))
        return Answer::failure("an entry is not a bundle version and its hash");
    return std::optional<InstalledBundle>(InstalledBundle{version->get<std::string>(), digest->get<std::string>()});
}

}  // namespace

bool Pointer::refuses(std::string_view bundleVersion) const
{
    return std::any_of(refused.begin(), refused.end(),
                       [&](const std::string& version) { return compareBundleVersions(version, bundleVersion) == 0; });
}

fs::path UpdateStore::bundleFile(const std::string& bundleVersion) const
{
    return directory_ / bundleVersion / bundleName;
}

Pointer UpdateStore::read() const
{
    std::error_code error;
    if (!fs::exists(pointerFile(), error))
        return {};
    const auto text = contentsOfFile(pointerFile());
    const Value parsed = text ? Value::parse(*text, nullptr, false) : Value();
    if (!parsed.is_object()) {
        log::error("Bundle updates: the current pointer {} cannot be read or is not JSON; using the shipped bundle",
                   pointerFile().string());
        return {};
    }
    Pointer pointer;
    if (const auto refused = parsed.find("refused"); refused != parsed.end() && refused->is_array())
        for (const auto& version : *refused)
            if (version.is_string() && isBundleVersion(version.get<std::string>()))
                pointer.refused.push_back(version.get<std::string>());
    const auto current = bundleFrom(parsed.value("current", Value()));
    const auto previous = bundleFrom(parsed.value("previous", Value()));
    if (!current || !previous) {
        log::error("Bundle updates: the current pointer {} is damaged ({}); using the shipped bundle",
                   pointerFile().string(), (!current ? current.error() : previous.error()));
        return pointer;
    }
    pointer.current = current.value();
    pointer.previous = previous.value();
    const auto trial = parsed.find("trial");
    pointer.trial = trial != parsed.end() && trial->is_string() ? trialNamed(trial->get<std::string>()) : Trial::proven;
    return pointer;
}

Status UpdateStore::write(const Pointer& pointer) const
{
    const Value json = {{"current", bundleJSON(pointer.current)},
                        {"previous", bundleJSON(pointer.previous)},
                        {"trial", trialName(pointer.trial)},
                        {"refused", pointer.refused}};
    return AtomicFile::write(pointerFile(), json.dump(2) + "\n", false);
}

Status UpdateStore::check(const InstalledBundle& bundle) const
{
    const auto file = bundleFile(bundle.bundleVersion);
    const auto bytes = contentsOfFile(file);
    if (!bytes)
        return Status::failure(fmt::format("{} cannot be read", file.string()));
    if (sha256Hex(*bytes) != bundle.sha256)
        return Status::failure(fmt::format("{} does not hold the bytes that were installed", file.string()));
    return Done{};
}

Result<Pointer> UpdateStore::install(const std::string& bundleVersion, std::string_view bytes) const
{
    using Answer = Result<Pointer>;
    Pointer pointer = read();
    const fs::path incoming = directory_ / (incomingPrefix + bundleVersion);
    const fs::path target = directory_ / bundleVersion;
    std::error_code error;
    fs::remove_all(incoming, error);
    fs::create_directories(incoming, error);
    if (error)
        return Answer::failure(fmt::format("cannot make {}: {}", incoming.string(), error.message()));
    if (auto written = AtomicFile::write(incoming / bundleName, bytes, false); !written) {
        fs::remove_all(incoming, error);
        return Answer::failure(written.error());
    }
    // Whatever holds this version's name is left from an install cut short: the pointer never names a
    // version before it is installed.
    fs::remove_all(target, error);
    fs::rename(incoming, target, error);
    if (error) {
        const std::string reason = error.message();
        fs::remove_all(incoming, error);
        return Answer::failure(fmt::format("cannot move the bundle into {}: {}", target.string(), reason));
    }

    Pointer next = pointer;
    next.current = InstalledBundle{bundleVersion, sha256Hex(bytes)};
    next.previous = pointer.trial == Trial::proven ? pointer.current : pointer.previous;
    next.trial = Trial::untried;
    if (auto switched = write(next); !switched) {
        fs::remove_all(target, error);
        return Answer::failure(switched.error());
    }
    removeUnnamed(next);
    return next;
}

void UpdateStore::removeUnnamed(const Pointer& pointer) const
{
    const auto named = [&](const std::string& name) {
        return (pointer.current && pointer.current->bundleVersion == name)
            || (pointer.previous && pointer.previous->bundleVersion == name);
    };
    std::error_code error;
    fs::directory_iterator entries(directory_, error);
    std::vector<fs::path> unnamed;
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (name == pointerFile().filename() || named(name))
            continue;
        if (isBundleVersion(name) || name.starts_with(incomingPrefix))
            unnamed.push_back(entries->path());
    }
    for (const auto& path : unnamed) {
        std::error_code removeError;
        fs::remove_all(path, removeError);
        if (removeError)
            log::warn("Bundle updates: cannot remove {}: {}", path.string(), removeError.message());
    }
    AtomicFile::removeLeftovers(pointerFile());
}

}  // namespace kit::update
