#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// Settings fixed when a URLSession is made.
struct URLSessionConfiguration {
    // Seconds a whole load may take, redirects included, however steadily its bytes arrive. The app's
    // loads are API answers and pictures, done in a few seconds; a minute leaves room for a slow
    // network while a server that trickles bytes cannot hold a task, and its memory, for long.
    double timeoutIntervalForResource = 60;
    // The longest answer body a task takes, in decoded bytes, unless its request names its own limit.
    // Bodies are held in memory whole, so an endless answer must end somewhere; 0 takes any length.
    std::size_t maximumBodyBytes = 20 * 1024 * 1024;
    // Keep the cookies servers set, in memory, and send them with the session's later requests.
    bool keepsCookies = false;
    // Hosts whose certificates are accepted without evaluation (development servers only). None means
    // Info.plist's list (see DevelopmentCertificateHosts.h), empty by default. Every other host's
    // certificate is checked, also after a redirect from one of these.
    std::optional<std::vector<std::string>> developmentCertificateHosts;
};

}  // namespace kit
