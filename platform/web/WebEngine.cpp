#include "platform/web/WebEngine.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

namespace kit {
namespace {

// Content for a process without a web engine (a headless run): every load fails at once, so pages
// show their placeholder instead of waiting forever.
class AbsentWebContent : public WebContent {
public:
    explicit AbsentWebContent(std::weak_ptr<WebContentClient> client) : client_(std::move(client)) {}

    void loadRequest(const URLRequest& request) override { fail(request.url); }
    void loadHTMLString(const std::string&, const URL& baseURL) override { fail(baseURL); }
    void stopLoading() override {}
    void goBack() override {}
    void goForward() override {}
    void evaluateJavaScript(const std::string&, std::function<void(Result<Value>)> completion) override
    {
        MainQueue::async([completion = std::move(completion)] { completion(Result<Value>::failure("no web engine is installed")); });
    }
    void setCustomUserAgent(const std::string& userAgent) override { userAgent_ = userAgent; }
    std::string customUserAgent() const override { return userAgent_; }
    void applySettings(const WebContentSettings&) override {}
    void setNavigationRefererIsOwnAddress(bool) override {}
    void addScriptMessageHandlerName(const std::string&) override {}
    void removeScriptMessageHandlerName(const std::string&) override {}
    void setUserScripts(const std::vector<UserScript>&) override {}
    void setPageObjects(const ScriptPageObjects&) override {}
    std::optional<std::string> title() const override { return std::nullopt; }
    double estimatedProgress() const override { return 0; }
    std::optional<URL> url() const override { return std::nullopt; }
    bool isLoading() const override { return false; }
    bool canGoBack() const override { return false; }
    bool canGoForward() const override { return false; }

private:
    // Both kinds of load end here. The failure is provisional because nothing of a page ever
    // arrived, and no loadStarted comes before it.
    void fail(const URL& address)
    {
        log::warn("web: no web engine is installed (no display?); not loading {}", address.forLog());
        // The queued block holds the client weakly: a view released before the block runs is not
        // kept alive, and its failure is dropped.
        MainQueue::async([client = client_] {
            if (auto alive = client.lock())
                alive->loadFailed(URLError::withCode(NSURLErrorCannotLoadFromNetwork), true);
        });
    }

    std::weak_ptr<WebContentClient> client_;
    std::string userAgent_;
};

class AbsentWebEngine : public WebEngine {
public:
    std::shared_ptr<WebContent> makeContent(std::weak_ptr<WebContentClient> client, const WebContentSettings&) override
    {
        return std::make_shared<AbsentWebContent>(std::move(client));
    }
    void removeAllCachedResponses() override {}
};

std::shared_ptr<WebEngine>& installed()
{
    // Built on first use, so shared() has an engine to return even when install was never called.
    static std::shared_ptr<WebEngine> engine = std::make_shared<AbsentWebEngine>();
    return engine;
}

}  // namespace

void WebEngine::install(std::shared_ptr<WebEngine> engine)
{
    installed() = engine ? std::move(engine) : std::make_shared<AbsentWebEngine>();
}

WebEngine& WebEngine::shared()
{
    return *installed();
}

}  // namespace kit
