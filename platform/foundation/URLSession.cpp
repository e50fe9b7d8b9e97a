/*
 * A thin front for URLSessionEngine: each call on a session is passed to the engine it shares
 * ownership of, which does the loading and keeps the state.
 */
#include "platform/foundation/URLSession.h"

#include "platform/foundation/URLSessionEngine.h"

namespace kit {

std::shared_ptr<URLSession> URLSession::shared()
{
    // Never destroyed, so no static destructor at exit races a completion still on its way.
    static const auto* const instance = new std::shared_ptr<URLSession>(create());
    return *instance;
}

std::shared_ptr<URLSession> URLSession::create(URLSessionConfiguration configuration)
{
    return std::shared_ptr<URLSession>(new URLSession(configuration));
}

URLSession::URLSession(URLSessionConfiguration configuration)
    : engine_(std::make_shared<URLSessionEngine>(configuration))
{
}

URLSession::~URLSession()
{
    // Tasks refer to the engine weakly, but a resume() or cancel() under way elsewhere can hold it
    // a little longer than the session. Stopping it here ties the end of the work to the session
    // itself.
    engine_->invalidateAndCancel();
}

std::shared_ptr<URLSessionDataTask> URLSession::dataTask(URLRequest request, URLSessionDataTaskCompletion completion)
{
    return engine_->makeTask(std::move(request), std::move(completion));
}

void URLSession::invalidateAndCancel()
{
    engine_->invalidateAndCancel();
}

const URLSessionConfiguration& URLSession::configuration() const
{
    return engine_->configuration();
}

std::optional<std::string> URLSession::cookieValue(std::string_view name) const
{
    // The jar pointer is null unless the configuration keeps cookies.
    const auto* cookies = engine_->cookies();
    return cookies ? cookies->value(name) : std::nullopt;
}

SerialQueue& URLSession::delegateQueue() const
{
    return engine_->delegateQueue();
}

}  // namespace kit
