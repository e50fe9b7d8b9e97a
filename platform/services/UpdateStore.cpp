/*
 * Keeps downloaded script bundles on disk, with a pointer file that says which one runs and a
 * history file that says which versions may still come. Reading turns each file into a checked
 * value or an error text; a damaged pointer falls back to the shipped bundle, and a damaged
 * history is rebuilt from the pointer file. install() works in a fixed order: bundle files,
 * history, pointer, then the removal of old bundles. Each step relies on the one before it, and a
 * failure before the pointer switches ends the install with the old pointer still in the file.
 */
#include "platform/services/UpdateStore.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileContents.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Value.h"
#include "platform/services/BundleSignature.h"

namespace kit::update {
namespace {

namespace fs = std::filesystem;

constexpr const char* bundleName = "main.jsbundle";
// Where a bundle is written before it is renamed to its version: never a valid bundle version.
constexpr const char* incomingPrefix = ".incoming-";

// These words go into the pointer file and trialNamed() reads them back, so the two must change
// together. The return after the switch serves only a value outside the enum.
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
    // Only these two words put a bundle on trial; whatever else the file holds reads as proven.
    if (name == "untried")
        return Trial::untried;
    if (name == "running")
        return Trial::running;
    return Trial::proven;
}

Value bundleJSON(const std::optional<InstalledBundle>& bundle)
{
    // None is written as null, which bundleFrom() reads back as none.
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
    // For an entry that is no object both stand at end(), so the test below turns it down without
    // looking up a key.
    const auto version = entry.is_object() ? entry.find("bundleVersion") : entry.end();
    const auto digest = entry.is_object() ? entry.find("sha256") : entry.end();
    // The hash only has to be a string here; check() finds out later whether it matches the
    // bundle's bytes.
    if (version == entry.end() || digest == entry.end() || !version->is_string() || !digest->is_string()
        || !isBundleVersion(version->get<std::string>()))
        return Answer::failure("an entry is not a bundle version and its hash");
    return std::optional<InstalledBundle>(InstalledBundle{version->get<std::string>(), digest->get<std::string>()});
}

// The valid bundle versions of a JSON array; anything else in it is dropped.
std::vector<std::string> versionsIn(const Value& list)
{
    std::vector<std::string> versions;
    // A list that is missing or no array gives no versions, so a file without "refused" still
    // reads.
    if (list.is_array())
        for (const auto& version : list)
            if (version.is_string() && isBundleVersion(version.get<std::string>()))
                versions.push_back(version.get<std::string>());
    return versions;
}

// Raises `highest` to the version when it is higher (or there is none yet): whether it did.
bool raise(std::optional<std::string>& highest, const std::string& version)
{
    // An equal version returns false as well, which spares install() a rewrite of the history when
    // the highest version is installed again.
    if (highest && compareBundleVersions(version, *highest) <= 0)
        return false;
    highest = version;
    return true;
}

// The failure texts are ends of sentences: callers log them right after the file's path, as in
// "the history <path> is not a JSON object".
Result<Value> objectIn(const fs::path& file)
{
    const auto text = contentsOfFile(file);
    if (!text)
        return Result<Value>::failure("cannot be read");
    // Parsed with exceptions off: text that is not JSON comes back as a value that is no object,
    // so the one test below covers both cases.
    Value parsed = Value::parse(*text, nullptr, false);
    if (!parsed.is_object())
        return Result<Value>::failure("is not a JSON object");
    return parsed;
}

// The pointer file as written: the pointer, and the refused versions that a pointer written before the
// history held. None written yet is an empty pointer.
struct PointerFile {
    Pointer pointer;
    std::vector<std::string> refused;
};

Result<PointerFile> readPointerFile(const fs::path& file)
{
    std::error_code error;
    if (!fs::exists(file, error))
        return PointerFile{};
    const auto parsed = objectIn(file);
    if (!parsed)
        return Result<PointerFile>::failure(parsed.error());
    const Value& json = parsed.value();
    const auto current = bundleFrom(json.value("current", Value()));
    const auto previous = bundleFrom(json.value("previous", Value()));
    // Damage in either entry fails the whole file, so a sound current bundle is not used beside an
    // unreadable previous one. The error is that of the current entry when both are damaged.
    if (!current || !previous)
        return Result<PointerFile>::failure(fmt::format("is damaged ({})", !current ? current.error() : previous.error()));
    const auto trial = json.find("trial");
    // A file without a "trial" word describes a bundle that is not on trial.
    const Pointer pointer{current.value(), previous.value(),
                          trial != json.end() && trial->is_string() ? trialNamed(trial->get<std::string>()) : Trial::proven};
    return PointerFile{pointer, versionsIn(json.value("refused", Value()))};
}

Result<History> readHistoryFile(const fs::path& file)
{
    const auto parsed = objectIn(file);
    if (!parsed)
        return Result<History>::failure(parsed.error());
    const Value highest = parsed.value().value("highest", Value());
    // An absent or null highest means nothing was installed yet. A highest of another kind fails
    // the file, while bad entries among the refused versions are merely dropped.
    if (!highest.is_null() && !(highest.is_string() && isBundleVersion(highest.get<std::string>())))
        return Result<History>::failure("is damaged (its highest version is no bundle version)");
    return History{highest.is_null() ? std::nullopt : std::optional<std::string>(highest.get<std::string>()),
                   versionsIn(parsed.value().value("refused", Value()))};
}

}  // namespace

bool History::refuses(std::string_view bundleVersion) const
{
    // Matched by version comparison and not by text, so two spellings that compare as equal count
    // as one version.
    return std::any_of(refused.begin(), refused.end(),
                       [&](const std::string& version) { return compareBundleVersions(version, bundleVersion) == 0; });
}

std::optional<std::string> History::whyNotInstall(std::string_view bundleVersion) const
{
    // Asked first, so a refused version gets this reason even when it is also older than the
    // highest.
    if (refuses(bundleVersion))
        return "it was refused after its trial launch failed";
    // Only a lower version is turned down; the highest itself may be installed again unless it was
    // refused.
    if (highest && compareBundleVersions(bundleVersion, *highest) < 0)
        return fmt::format("it is older than bundle {}, installed before", *highest);
    return std::nullopt;
}

fs::path UpdateStore::bundleFile(const std::string& bundleVersion) const
{
    return directory_ / bundleVersion / bundleName;
}

Pointer UpdateStore::read() const
{
    // Callers get no error from here: damage is logged and answered with an empty pointer, which
    // means the shipped bundle.
    const auto file = readPointerFile(pointerFile());
    if (file)
        return file.value().pointer;
    log::error("Bundle updates: the current pointer {} {}; using the shipped bundle", pointerFile().string(), file.error());
    return {};
}

Status UpdateStore::write(const Pointer& pointer) const
{
    // No "refused" list is written, so the first write drops the one an older pointer file may
    // hold. history() has to run before that write to carry the list over, as it does in
    // install().
    const Value json = {{"current", bundleJSON(pointer.current)},
                        {"previous", bundleJSON(pointer.previous)},
                        {"trial", trialName(pointer.trial)}};
    return AtomicFile::write(pointerFile(), json.dump(2) + "\n", false);
}

History UpdateStore::history() const
{
    std::error_code error;
    if (!fs::exists(historyFile(), error))
        return historyFromPointer();
    auto kept = readHistoryFile(historyFile());
    if (kept)
        return std::move(kept).value();
    log::error("Bundle updates: the history {} {}; building it again from the pointer", historyFile().string(), kept.error());
    return historyFromPointer();
}

History UpdateStore::historyFromPointer() const
{
    const auto file = readPointerFile(pointerFile());
    if (!file) {
        log::error("Bundle updates: the current pointer {} {}; the history starts empty", pointerFile().string(), file.error());
        return {};
    }
    // The refused versions come from the file, and the highest is the higher of the current and
    // previous bundles: with current 8 and previous 7 it becomes 8.
    History built{std::nullopt, file.value().refused};
    for (const auto& bundle : {file.value().pointer.current, file.value().pointer.previous})
        if (bundle)
            raise(built.highest, bundle->bundleVersion);
    // Nothing installed yet: nothing to keep.
    if (!built.highest && built.refused.empty())
        return built;
    // A failed write is only logged. The caller still gets the history that was built, and with no
    // history file on disk the next call builds it again.
    if (const auto written = write(built); !written)
        log::error("Bundle updates: {}", written.error());
    return built;
}

Status UpdateStore::write(const History& history) const
{
    const Value json = {{"highest", history.highest ? Value(*history.highest) : Value()}, {"refused", history.refused}};
    return AtomicFile::write(historyFile(), json.dump(2) + "\n", false);
}

Status UpdateStore::refuse(const std::string& bundleVersion) const
{
    History next = history();
    // Refusing a version twice leaves a single entry and writes nothing the second time.
    if (next.refuses(bundleVersion))
        return Done{};
    next.refused.push_back(bundleVersion);
    return write(next);
}

Status UpdateStore::check(const InstalledBundle& bundle) const
{
    const auto file = bundleFile(bundle.bundleVersion);
    const auto bytes = contentsOfFile(file);
    if (!bytes)
        return Status::failure(fmt::format("{} cannot be read", file.string()));
    // Compared as text, so the recorded hash must be in the same letter case that sha256Hex()
    // gives.
    if (sha256Hex(*bytes) != bundle.sha256)
        return Status::failure(fmt::format("{} does not hold the bytes that were installed", file.string()));
    return Done{};
}

Result<Pointer> UpdateStore::install(const std::string& bundleVersion, std::string_view bytes) const
{
    using Answer = Result<Pointer>;
    Pointer pointer = read();
    // The version 8, for example, is first written to ".incoming-8" beside its final place "8", so
    // the move is a rename within one directory.
    const fs::path incoming = directory_ / (incomingPrefix + bundleVersion);
    const fs::path target = directory_ / bundleVersion;
    std::error_code error;
    // Clears what an earlier install of this version left when it stopped halfway.
    fs::remove_all(incoming, error);
    if (auto made = Paths::createPrivateDirectory(incoming); !made)
        return Answer::failure(made.error());
    if (auto written = AtomicFile::write(incoming / bundleName, bytes, false); !written) {
        fs::remove_all(incoming, error);
        return Answer::failure(written.error());
    }
    // Whatever holds this version's name is left from an install cut short: the pointer never names a
    // version before it is installed.
    fs::remove_all(target, error);
    // A directory cannot be renamed onto one that still has files in it, hence the removal just
    // before. The rename makes the bundle appear under its version with its file already complete.
    fs::rename(incoming, target, error);
    if (error) {
        // Copied out first, because the cleanup on the next line overwrites the error.
        const std::string reason = error.message();
        fs::remove_all(incoming, error);
        return Answer::failure(fmt::format("cannot move the bundle into {}: {}", target.string(), reason));
    }

    // Raised before the pointer switches, so no pointer ever names a bundle above the highest.
    if (History history = this->history(); raise(history.highest, bundleVersion)) {
        // If the pointer write further down fails, the highest stays raised. The same version can
        // still be tried again, as whyNotInstall() lets an equal one through.
        if (auto recorded = write(history); !recorded) {
            fs::remove_all(target, error);
            return Answer::failure(recorded.error());
        }
    }

    Pointer next = pointer;
    next.current = InstalledBundle{bundleVersion, sha256Hex(bytes)};
    // Keeps an unproven bundle from becoming the one to go back to. With current 8 and previous 7,
    // installing 9 makes 8 the previous bundle if 8 is proven; if 8 is still on trial, 7 stays.
    next.previous = pointer.trial == Trial::proven ? pointer.current : pointer.previous;
    next.trial = Trial::untried;
    if (auto switched = write(next); !switched) {
        fs::remove_all(target, error);
        return Answer::failure(switched.error());
    }
    // Only after the switch: until then the pointer on disk still names the old bundles.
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
    // Paths are gathered first and removed afterwards, so the directory does not change under its
    // iterator. An error while listing ends the scan, and what was found by then is still removed.
    std::vector<fs::path> unnamed;
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (name == pointerFile().filename() || named(name))
            continue;
        // Only names that are bundle versions or start with the incoming prefix are taken, so
        // unrelated files in the directory stay.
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
    AtomicFile::removeLeftovers(historyFile());
}

}  // namespace kit::update
