/*
 * Signs and serves one JavaScript bundle as an app update, all from memory. The constructor makes
 * a key pair, offer reads the bundle and numbers it one above the current version, and answer then
 * serves either the bundle or a manifest signed on the spot for the app version in the query.
 * Until there is both a key and an offer, answer gives only an empty 204.
 */
#include "demo/DemoUpdate.h"

#include "platform/foundation/FileContents.h"
#include "platform/foundation/Log.h"
#include "platform/services/BundleSignature.h"

namespace {

// "1" → "2", "2.9" → "2.10"; anything that is not a bundle version counts as "0".
std::string nextVersion(const std::string& version)
{
    if (!kit::update::isBundleVersion(version))
        return "1";
    // Without a dot, npos + 1 wraps to 0 and the whole string is the number: "7" gives "8". For
    // "2.9" the head is "2." and the number 9, so "2.10".
    const auto dot = version.rfind('.');
    const std::string head = dot == std::string::npos ? "" : version.substr(0, dot + 1);
    return head + std::to_string(std::stoul(version.substr(dot + 1)) + 1);
}

}  // namespace

DemoUpdate::DemoUpdate()
{
    auto keys = kit::update::generateKeyPair();
    if (!keys) {
        kit::log::error("demo site: no key to sign its bundle update with: {}", keys.error());
        return;
    }
    publicKey_ = keys.value().publicKey;
    secretKey_ = keys.value().secretKey;
}

void DemoUpdate::offer(const std::filesystem::path& bundle, const std::string& currentVersion)
{
    auto bytes = kit::contentsOfFile(bundle);
    if (!bytes) {
        kit::log::error("demo site: cannot read {} to offer it as an update", bundle.string());
        return;
    }
    // Set only once the read has succeeded, so an earlier offer stands when a new bundle cannot be
    // read.
    offered_ = Offer{nextVersion(currentVersion), std::move(*bytes)};
    kit::log::info("demo site: offers {} as bundle version {} under /update/", bundle.string(),
                   offered_->bundleVersion);
}

const std::string& DemoUpdate::offeredVersion() const
{
    static const std::string none;
    return offered_ ? offered_->bundleVersion : none;
}

DemoUpdate::Reply DemoUpdate::answer(const std::string& path, const std::map<std::string, std::string>& query) const
{
    if (!offered_ || secretKey_.empty())
        return {204, "text/plain; charset=utf-8", ""};
    if (path == "/update/main.jsbundle")
        return {200, "text/javascript; charset=utf-8", offered_->bytes};
    if (path != "/update/manifest.json")
        return {404, "text/plain; charset=utf-8", "No such update file\n"};
    const auto appVersion = query.find("appVersion");
    if (appVersion == query.end() || appVersion->second.empty())
        return {400, "text/plain; charset=utf-8", "Which appVersion?\n"};
    // Signed while its signature field is still empty; the field is filled in afterwards. Size and
    // hash come from the same bytes that main.jsbundle is answered with.
    kit::update::Manifest manifest{appVersion->second,
                                   offered_->bundleVersion,
                                   "main.jsbundle",
                                   offered_->bytes.size(),
                                   kit::update::sha256Hex(offered_->bytes),
                                   ""};
    auto signature = kit::update::sign(manifest, secretKey_);
    if (!signature)
        return {500, "text/plain; charset=utf-8", signature.error() + "\n"};
    manifest.signature = signature.value();
    return {200, "application/json", kit::update::manifestJSON(manifest).dump()};
}
