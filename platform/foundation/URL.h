#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kit {

// An absolute address (RFC 3986). Made only from text that forms one: no spaces, no non-ASCII
// characters, nothing outside the RFC's character sets, no malformed "%" sequence. Components are
// given as written, still percent-encoded.
class URL {
public:
    static std::optional<URL> parse(std::string_view text);

    // A reference (absolute, or relative as in a page's link) resolved against this address (RFC 3986
    // section 5); none when the reference or the result is not an address.
    std::optional<URL> resolving(std::string_view reference) const;

    const std::string& absoluteString() const { return text_; }
    // Lower-case, as schemes compare case-insensitively.
    const std::string& scheme() const { return scheme_; }
    // Empty when the address has no authority; an IPv6 literal comes without its brackets.
    const std::string& host() const { return host_; }
    std::optional<int> port() const { return port_; }
    const std::string& path() const { return path_; }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    bool isHTTP() const { return scheme_ == "http" || scheme_ == "https"; }
    // The address as a log line may show it: without user information and fragment, and with each
    // query value replaced by "…", since queries and fragments carry tokens. The query's names stay.
    std::string forLog() const;

    friend bool operator==(const URL& a, const URL& b) { return a.text_ == b.text_; }

private:
    URL() = default;

    std::string text_;
    std::string scheme_;
    std::string host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

}  // namespace kit
