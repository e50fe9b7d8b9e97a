// What a station's update server sends (the manifest, and the bundle address in it) and what the app
// reads back from its own updates folder (the current pointer and the history), which a crash or a disk
// may have spoilt. A manifest either is one or is refused; one that is read survives its own JSON, names
// a bundle version that is a plain directory name, and never verifies with a key that did not sign it. A
// pointer reads as some state whose bundles all lie inside the updates folder; a history, read or built
// from the pointer, holds only versions.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/URL.h"
#include "platform/services/BundleSignature.h"
#include "platform/services/UpdateStore.h"
#include "tests/unit/support/TemporaryDirectory.h"

namespace {

const std::string& strangerKey()
{
    static const std::string key = kit::update::generateKeyPair().value().publicKey;
    return key;
}

bool isPlainName(const std::string& name)
{
    return kit::update::isBundleVersion(name) && name.find('/') == std::string::npos && name != "." && name != "..";
}

void checkManifest(std::string_view text)
{
    const auto manifest = kit::update::parseManifest(text);
    if (!manifest)
        return;
    const auto& read = manifest.value();
    if (!isPlainName(read.bundleVersion) || kit::update::compareBundleVersions(read.bundleVersion, read.bundleVersion) != 0)
        fuzz::finding("a manifest's bundle version is not a plain, ordered version", text, read.bundleVersion);
    const auto again = kit::update::parseManifest(kit::update::manifestJSON(read).dump());
    if (!again || kit::update::signedText(again.value()) != kit::update::signedText(read)
        || again.value().url != read.url || again.value().signature != read.signature)
        fuzz::finding("a manifest read again from its own JSON is another", text);
    if (kit::update::verify(read, strangerKey()))
        fuzz::finding("a manifest verifies with a key that never signed it", text);
    static const auto base = kit::URL::parse("https://updates.example.com/station/manifest.json?appVersion=1");
    if (const auto address = base->resolving(read.url); address && !kit::URL::parse(address->absoluteString()))
        fuzz::finding("a resolved bundle address is no address", read.url, address->absoluteString());
}

void checkHistory(std::string_view text, const kit::update::History& history)
{
    if (history.highest && !kit::update::isBundleVersion(*history.highest))
        fuzz::finding("a history's highest bundle is no version", text, *history.highest);
    for (const auto& refused : history.refused)
        if (!kit::update::isBundleVersion(refused))
            fuzz::finding("a history refuses something that is no version", text, refused);
}

void checkPointerAndHistory(std::string_view text)
{
    const kit::update::UpdateStore store(fuzz::scratch() / "updates" / "1.0");
    std::filesystem::create_directories(store.directory());
    std::filesystem::remove(store.directory() / "history.json");
    kit::testing::TemporaryDirectory::write(store.directory() / "current.json", text);
    const auto pointer = store.read();
    for (const auto& bundle : {pointer.current, pointer.previous})
        if (bundle && !isPlainName(bundle->bundleVersion))
            fuzz::finding("a pointer names a bundle outside the updates folder", text, bundle->bundleVersion);
    checkHistory(text, store.history());
    kit::testing::TemporaryDirectory::write(store.directory() / "history.json", text);
    checkHistory(text, store.history());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = fuzz::text(data, size);
    checkManifest(text);
    checkPointerAndHistory(text);
    return 0;
}
