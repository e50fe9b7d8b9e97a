#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

// The demo site's bundle update, so a run of the shipped app can show one arriving: the bundle it is
// given, offered as the next bundle version under /update/ — manifest.json?appVersion=V (signed for
// whichever app version asks) and main.jsbundle — with a key made for this run of the site. Main
// thread.
class DemoUpdate {
public:
    struct Reply {
        int status = 404;
        std::string contentType = "text/plain; charset=utf-8";
        std::string body;
    };

    // Makes the signing key.
    DemoUpdate();

    // Offers `bundle` as the version after `currentVersion` (its last number plus one). A bundle that
    // cannot be read is logged and nothing is offered.
    void offer(const std::filesystem::path& bundle, const std::string& currentVersion);
    bool isOffered() const { return offered_.has_value(); }
    const std::string& offeredVersion() const;
    // Base64, as Info.plist's TalvenorUpdatePublicKey takes it.
    const std::string& publicKey() const { return publicKey_; }

    // The answer to GET `path` (under /update/) with its query's fields.
    Reply answer(const std::string& path, const std::map<std::string, std::string>& query) const;

private:
    struct Offer {
        std::string bundleVersion;
        std::string bytes;
    };

    std::string publicKey_;
    std::string secretKey_;
    std::optional<Offer> offered_;
};
