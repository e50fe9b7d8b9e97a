/*
 * Turns a script request into a URLSession data task and its result into strings the script can
 * take. start() either returns a reason at once or records the task under its id and resumes it.
 * The completion builds the Outcome where it runs, then posts finish(), which reports it only
 * while the id is still in loading_. That map has no lock, so start(), cancelAll() and finish()
 * must share one thread.
 */
#include "platform/script/ScriptFetch.h"

#include <glib.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/Value.h"

namespace kit {
namespace {

// A body as the script's text: UTF-8, a leading byte order mark dropped and every byte that is not
// UTF-8 replaced by U+FFFD, as a browser decodes it. JavaScriptCore would turn invalid UTF-8 into an
// empty string.
std::string textFrom(std::string data)
{
    std::string_view rest(data);
    if (rest.starts_with("\xEF\xBB\xBF"))
        rest.remove_prefix(3);
    std::string text;
    text.reserve(rest.size());
    while (!rest.empty()) {
        const gchar* end = nullptr;
        // Sets end to the first byte that is not part of valid text, so everything before it is
        // copied whole. The bytes 61 FF 62 give "a" and U+FFFD on the first pass and "b" on the
        // second.
        g_utf8_validate_len(rest.data(), rest.size(), &end);
        const auto valid = static_cast<size_t>(end - rest.data());
        text.append(rest.substr(0, valid));
        if (valid == rest.size())
            break;
        // GLib stops at NUL too, which is a character like any other here.
        text.append(rest[valid] == '\0' ? std::string_view("\0", 1) : std::string_view("\xEF\xBF\xBD"));
        // Stepping over the stopping byte as well shortens rest even when valid is 0, so the loop
        // ends.
        rest.remove_prefix(valid + 1);
    }
    return text;
}

ScriptFetch::Outcome outcomeOf(std::string data, const std::optional<HTTPURLResponse>& response,
                               const std::optional<URLError>& error)
{
    // Only a transport error or a missing response is a failure; a status such as 404 reaches the
    // script in the head.
    if (error || !response)
        return {"Failed to fetch: " + (error ? error->description : std::string("no response")), {}, {}};
    Value headers = Value::array();
    for (const auto& [name, value] : response->allHeaderFields.fields())
        headers.push_back(Value::array({name, value}));
    const Value head{
        {"status", response->statusCode}, {"url", response->url.absoluteString()}, {"headers", std::move(headers)}};
    return {std::nullopt, toJSON(head), textFrom(std::move(data))};
}

}  // namespace

std::shared_ptr<ScriptFetch> ScriptFetch::create(Post post, Finished finished)
{
    // std::make_shared cannot reach the private constructor, hence the plain new.
    return std::shared_ptr<ScriptFetch>(new ScriptFetch(std::move(post), std::move(finished)));
}

ScriptFetch::ScriptFetch(Post post, Finished finished)
    : post_(std::move(post))
    , finished_(std::move(finished))
{
}

std::optional<std::string> ScriptFetch::start(uint64_t id, const std::string& method, const std::string& address,
                                              const std::string& headersJSON, const std::optional<std::string>& body)
{
    auto url = URL::parse(address);
    if (!url)
        return "Failed to fetch: the address is not a valid absolute URL";
    if (!url->isHTTP())
        return "Failed to fetch: only http and https addresses can be fetched, not " + url->scheme() + ":";

    URLRequest request(std::move(*url));
    request.method = method.empty() ? "GET" : method;
    // Bad headers do not fail the fetch: an entry that is not a pair of strings is skipped without
    // a log line.
    auto headers = parseJSON(headersJSON);
    if (headers && headers.value().is_array()) {
        for (const auto& field : headers.value())
            if (field.is_array() && field.size() == 2 && field[0].is_string() && field[1].is_string())
                request.addValue(field[1].get<std::string>(), field[0].get<std::string>());
    } else {
        log::warn("fetch: the request's headers are not a JSON list of name and value pairs; none are sent");
    }
    if (body)
        request.body = *body;
    request.maximumBodyBytes = maximumBodyBytes;

    auto session = URLSession::shared();
    // The completion holds this object weakly and has its own copy of post_, so it touches no
    // member on the thread it runs on; the weak pointer is locked only inside the posted task.
    auto task = session->dataTask(std::move(request), [self = weak_from_this(), post = post_, id](
                                                          std::string data, std::optional<HTTPURLResponse> response,
                                                          std::optional<URLError> error) {
        post([self, id, outcome = outcomeOf(std::move(data), response, error)] {
            if (auto fetch = self.lock())
                fetch->finish(id, outcome);
        });
    });
    // Recorded before resume(), so finish() finds the id however soon the completion comes. Ids
    // must differ among fetches in flight, or the later task would replace the earlier one here.
    loading_[id] = task;
    task->resume();
    return std::nullopt;
}

void ScriptFetch::cancelAll()
{
    // Emptied before the first cancel(), so an outcome that arrives because of it finds no id in
    // finish() and is dropped.
    auto loading = std::move(loading_);
    loading_.clear();
    for (auto& [id, task] : loading)
        task->cancel();
}

void ScriptFetch::finish(uint64_t id, const Outcome& outcome)
{
    // A cancelled fetch has already left the list.
    if (loading_.erase(id) == 0)
        return;
    finished_(id, outcome);
}

}  // namespace kit
