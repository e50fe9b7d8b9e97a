#pragma once

namespace kit {

// Settings fixed when a URLSession is made.
struct URLSessionConfiguration {
    // Seconds a whole load may take, redirects included, however steadily its bytes arrive.
    double timeoutIntervalForResource = 7 * 24 * 60 * 60;
    // Keep the cookies servers set, in memory, and send them with the session's later requests.
    bool keepsCookies = false;
};

}  // namespace kit
