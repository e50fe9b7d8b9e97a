#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// The cookies the servers of one session set, kept in memory by libcurl's cookie engine and sent
// back with the session's later requests, as a browser does for the life of one window. The worker
// thread attaches its transfers; any thread may read a value. Outlives every transfer attached.
class URLCookieJar {
public:
    URLCookieJar();
    ~URLCookieJar();
    URLCookieJar(const URLCookieJar&) = delete;
    URLCookieJar& operator=(const URLCookieJar&) = delete;

    // Makes the transfer (a libcurl easy handle) send the kept cookies and keep those its server sets.
    void attach(void* easy);
    // The value of the latest kept cookie of that name, whatever its domain and path; none when
    // there is none.
    std::optional<std::string> value(std::string_view name) const;

private:
    struct Share;
    std::unique_ptr<Share> share_;
};

}  // namespace kit
