#include "platform/script/host/ServerBundle.h"

#include <cctype>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/Value.h"

namespace kit {
namespace {

// How long to wait before asking a server that did not answer again.
constexpr double retrySeconds = 1;
// Metro's first bundle of an app is made while the request waits, without a byte moving, and on a busy
// machine that takes a while; a development bundle is a few megabytes, a large app's some tens.
constexpr double requestTimeoutSeconds = 300;
constexpr std::size_t maximumBundleBytes = 256 * 1024 * 1024;
// How much of a server's error a root view shows.
constexpr std::size_t maximumErrorCharacters = 2000;

// Without the terminal's colour sequences (ESC [ ... letter) Metro puts in its code frames.
std::string withoutColours(const std::string& text)
{
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            i += 2;
            while (i < text.size() && !std::isalpha(static_cast<unsigned char>(text[i])))
                ++i;
            continue;
        }
        plain += text[i];
    }
    return plain;
}

// What Metro says went wrong: the "message" of its JSON error, else the body itself.
std::string errorText(const std::string& body)
{
    const auto parsed = parseJSON(body);
    std::string text = withoutColours(
        parsed && parsed.value().is_object() && parsed.value().value("message", Value()).is_string()
            ? parsed.value()["message"].get<std::string>()
            : body);
    if (text.size() > maximumErrorCharacters)
        text = text.substr(0, maximumErrorCharacters) + "…";
    return text;
}

}  // namespace

bool ServerBundle::isServerLocation(const std::string& location)
{
    const auto url = URL::parse(location);
    return url && url->isHTTP();
}

std::string ServerBundle::serverOf(const std::string& url)
{
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return url;
    return url.substr(0, url.find_first_of("/?#", schemeEnd + 3));
}

std::shared_ptr<ServerBundle> ServerBundle::load(std::string url, Delivered delivered)
{
    std::shared_ptr<ServerBundle> bundle(new ServerBundle(std::move(url), std::move(delivered)));
    bundle->fetch();
    return bundle;
}

ServerBundle::ServerBundle(std::string url, Delivered delivered)
    : url_(std::move(url))
    , delivered_(std::move(delivered))
{
}

void ServerBundle::fetch()
{
    const auto address = URL::parse(url_);
    if (!address) {
        delivered_(Result<std::string>::failure("\"" + url_ + "\" is not an address"));
        return;
    }
    URLRequest request(*address);
    request.timeoutInterval = requestTimeoutSeconds;
    request.maximumBodyBytes = maximumBundleBytes;
    std::weak_ptr<ServerBundle> weak = weak_from_this();
    URLSession::shared()
        ->dataTask(std::move(request),
                   [weak](std::string data, std::optional<HTTPURLResponse> response, std::optional<URLError> error) {
                       if (auto self = weak.lock())
                           self->answered(std::move(data), response, error);
                   })
        ->resume();
}

void ServerBundle::answered(std::string data, const std::optional<HTTPURLResponse>& response,
                            const std::optional<URLError>& error)
{
    const std::string server = serverOf(url_);
    if (error && error->code == NSURLErrorCancelled)
        return;  // The app is stopping.
    if (error || !response) {
        if (!saidUnreachable_)
            log::warn("Development server: the dev server at {} cannot be reached ({}); trying again every second "
                      "until it answers",
                      server, error ? error->description : "no answer");
        saidUnreachable_ = true;
        std::weak_ptr<ServerBundle> weak = weak_from_this();
        MainQueue::after(retrySeconds, [weak] {
            if (auto self = weak.lock())
                self->fetch();
        });
        return;
    }
    if (saidUnreachable_)
        log::info("Development server: the dev server at {} answers now", server);
    if (response->statusCode != 200) {
        const std::string said = errorText(data);
        delivered_(Result<std::string>::failure("the dev server at " + server + " could not make the bundle (HTTP "
                                                + std::to_string(response->statusCode) + ")"
                                                + (said.empty() ? "" : ": " + said)));
        return;
    }
    delivered_(std::move(data));
}

}  // namespace kit
