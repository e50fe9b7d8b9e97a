#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/web/WebEngine.h"

namespace kit::testing {

// One web view's content as the recording engine keeps it: everything the view asked of the engine,
// and the view's client, so a test can play the engine's part (decisions, loads, dialogs, messages).
class RecordingWebContent : public WebContent {
public:
    struct Evaluation {
        std::string script;
        std::function<void(Result<Value>)> completion;
    };
    struct HTMLLoad {
        std::string html;
        URL baseURL;
    };

    explicit RecordingWebContent(std::weak_ptr<WebContentClient> client, WebContentSettings settings)
        : client_(std::move(client)), settings_(settings)
    {
    }

    void loadRequest(const URLRequest& request) override { requests.push_back(request); }
    void loadHTMLString(const std::string& html, const URL& baseURL) override { htmlLoads.push_back({html, baseURL}); }
    void stopLoading() override { ++stops; }
    void goBack() override { ++backs; }
    void goForward() override { ++forwards; }
    void evaluateJavaScript(const std::string& script, std::function<void(Result<Value>)> completion) override
    {
        evaluations.push_back({script, std::move(completion)});
    }
    void setCustomUserAgent(const std::string& userAgent) override { userAgent_ = userAgent; }
    std::string customUserAgent() const override { return userAgent_; }
    void applySettings(const WebContentSettings& settings) override { settings_ = settings; }
    void addScriptMessageHandlerName(const std::string& name) override { messageHandlerNames.insert(name); }
    void removeScriptMessageHandlerName(const std::string& name) override { messageHandlerNames.erase(name); }
    void setUserScripts(const std::vector<UserScript>& scripts) override { userScripts = scripts; }
    void setPageObjects(const ScriptPageObjects& objects) override { pageObjects = objects; }
    void setNavigationRefererIsOwnAddress(bool on) override { navigationRefererIsOwnAddress = on; }
    std::optional<std::string> title() const override { return title_; }
    double estimatedProgress() const override { return progress_; }
    bool isLoading() const override { return loading; }
    bool canGoBack() const override { return backItems > 0; }
    bool canGoForward() const override { return forwardItems > 0; }
    std::optional<URL> url() const override { return requests.empty() ? std::nullopt : std::optional(requests.back().url); }

    // The engine's part.
    std::shared_ptr<WebContentClient> client() const { return client_.lock(); }
    const WebContentSettings& settings() const { return settings_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    // Sets the progress and tells the view.
    void reportProgress(double progress);
    // Answers the oldest evaluation still waiting whose script is `script` (any script when empty);
    // false when none waits.
    bool answerEvaluation(const std::string& script, Result<Value> answer);
    // The view's decision on a request, as the engine would ask for it; none unless answered exactly once
    // before returning.
    std::optional<WKNavigationActionPolicy> decide(const WebNavigationAction& action);

    std::vector<URLRequest> requests;
    std::vector<HTMLLoad> htmlLoads;
    std::vector<Evaluation> evaluations;
    std::set<std::string> messageHandlerNames;
    std::optional<ScriptPageObjects> pageObjects;
    bool navigationRefererIsOwnAddress = false;
    std::vector<UserScript> userScripts;
    bool loading = false;
    int backItems = 0;
    int forwardItems = 0;
    int stops = 0;
    int backs = 0;
    int forwards = 0;

private:
    std::weak_ptr<WebContentClient> client_;
    WebContentSettings settings_;
    std::string userAgent_;
    std::optional<std::string> title_;
    double progress_ = 0;
};

// A web engine that loads nothing and records everything, for unit tests. Install it with
// WebEngine::install before making web views, and put the real one (or none) back afterwards.
class RecordingWebEngine : public WebEngine {
public:
    static std::shared_ptr<RecordingWebEngine> install();

    std::shared_ptr<WebContent> makeContent(std::weak_ptr<WebContentClient> client,
                                            const WebContentSettings& settings) override;
    void removeAllCachedResponses() override { ++cacheClears; }
    // Answers every script still waiting in any content with an error, as the real engine answers each
    // one at last; a page that keeps itself alive until its answer comes can then go.
    void answerPendingEvaluations();

    // Every content made so far, oldest first; the last one is the newest web view's.
    std::vector<std::shared_ptr<RecordingWebContent>> contents;
    int cacheClears = 0;
};

}  // namespace kit::testing
