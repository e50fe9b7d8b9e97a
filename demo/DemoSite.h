#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/foundation/Result.h"

class DemoUpdate;
class SlideCaptcha;

// The embedded demo site: a small stand-in for the real site, so the app and its tests have game,
// lottery and sports pages to open without any network. Serves the files of a folder (demo/site) over
// HTTP on 127.0.0.1 only, plus /echo/headers, which answers the request's method, raw path and header
// fields as JSON. In HTML pages it fills in "{{request.path}}" (the raw path, as received),
// "{{request.referer}}" and "{{request.userAgent}}", so a page can show what its own request carried.
//
// A request path is percent-decoded once, and once more when that names no file and still holds
// escapes: pages reached through an address that was encoded twice are found. A ".." segment at either
// level is refused with 403, a malformed escape with 400, a missing file is 404.
//
// Runs on GLib's default main context, which is the main queue's; create, start and stop it on the
// main thread.
class DemoSite {
public:
    // The one `talvenor run` starts when the station's domain is "builtin"; it lasts as long as the
    // process.
    static DemoSite& shared();
    static std::shared_ptr<DemoSite> create(std::filesystem::path root = defaultRoot());
    // demo/site beside the executable (the build copies it there), else the source tree's.
    static std::filesystem::path defaultRoot();

    ~DemoSite();
    DemoSite(const DemoSite&) = delete;
    DemoSite& operator=(const DemoSite&) = delete;

    // Listens on 127.0.0.1:port (0: a free port the system picks) and answers the address,
    // "http://127.0.0.1:PORT". A site that is already running answers its address again.
    kit::Result<std::string> start(int port = 0);
    // Closes the listener and every open connection; fine when not running.
    void stop();

    bool isRunning() const;
    // "http://127.0.0.1:PORT" while running, else empty.
    const std::string& address() const;
    const std::filesystem::path& root() const;
    // The slide-puzzle captcha the site serves under /demo/gt/: register-slide and get-slide (GET),
    // check-slide and validate-slide (POST, form bodies), all answered with JSON (see SlideCaptcha).
    // The app's tour asks it where a puzzle's gap is.
    SlideCaptcha& captcha();
    // The bundle update the site offers under /update/ (see DemoUpdate): nothing until offered.
    DemoUpdate& update();

    struct State;

private:
    explicit DemoSite(std::filesystem::path root);

    std::unique_ptr<State> state_;
};
