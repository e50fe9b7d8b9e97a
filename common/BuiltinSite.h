#pragma once

#include <memory>
#include <optional>
#include <string>

// What the address "builtin" names in the station's configuration (domainOwn, TalvenorCaptchaServer,
// TalvenorUpdateURL): a site on this machine that the development tools start and install before the
// app launches. A run that installs none has no builtin site, and "builtin" reaches nothing.
class BuiltinSite {
public:
    virtual ~BuiltinSite() = default;

    // "http://127.0.0.1:PORT" while it serves, else empty.
    virtual std::string address() const = 0;
    // The public key of the bundle update it offers, when it offers one.
    virtual std::optional<std::string> updatePublicKey() const = 0;

    // Main thread, before the app launches.
    static void install(std::shared_ptr<BuiltinSite> site);
    // The installed site, if any.
    static std::shared_ptr<BuiltinSite> installed();
};
