/*
 * Delegates for tests that record what a web view tells them and answer its questions. The test
 * sets the public fields first, runs the main loop, then reads the recorded vectors. A question is
 * recorded before it is answered, so the record is complete even when the answer is held back.
 * Depending on the recorder's fields, an answer is given at once, given after a short delay
 * through the main queue, or stored for the test to call.
 */
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/MainQueue.h"
#include "platform/web/ModernWebView.h"

namespace kit::testing {

// A navigation delegate that writes down what it is told, and decides as the test says (allow by
// default), at once or a moment later.
struct NavigationRecorder : ModernWebViewNavigationDelegate {
    // Names in order of arrival: "start", "redirect", "commit", "finish", "failProvisional",
    // "fail" and "terminated". Policy questions are not among them; those go to actions and
    // responses.
    std::vector<std::string> events;
    std::vector<WebNavigationAction> actions;
    std::vector<WebNavigationResponse> responses;
    // Holds provisional and later failures alike; the matching entry in events tells which kind it
    // was.
    std::vector<URLError> failures;
    // Empty until a web process ends; a second termination overwrites the first reason.
    std::optional<WebProcessTermination> termination;
    // When unset, every action is allowed.
    std::function<WKNavigationActionPolicy(const WebNavigationAction&)> policy;
    std::function<WKNavigationResponsePolicy(const WebNavigationResponse&)> responsePolicy;
    // Delays navigation actions only; responses are always answered at once. It has no effect
    // while holdDecisions is set.
    bool answerLater = false;
    // Keeps every navigation decision unanswered, for the test to answer (or drop) itself.
    bool holdDecisions = false;
    // Handlers in the order of the questions. The policy function is still called for a held
    // question, but its result is not used: the test passes its own answer to the handler.
    std::vector<std::function<void(WKNavigationActionPolicy)>> heldDecisions;

    // Compares whole names, so count("fail") does not include "failProvisional".
    int count(const std::string& event) const { return static_cast<int>(std::count(events.begin(), events.end(), event)); }

    void decidePolicyForNavigationAction(const std::shared_ptr<ModernWebView>&, const WebNavigationAction& action,
                                         std::function<void(WKNavigationActionPolicy)> decisionHandler) override
    {
        actions.push_back(action);
        // Decided now even if the answer goes out later, so changing policy during the delay does
        // not alter this answer. The delayed call holds copies of the handler and the decision and
        // nothing of the recorder, which may be gone by then.
        const auto decided = policy ? policy(action) : WKNavigationActionPolicyAllow;
        if (holdDecisions)
            heldDecisions.push_back(std::move(decisionHandler));
        else if (answerLater)
            MainQueue::after(0.05, [decisionHandler, decided] { decisionHandler(decided); });
        else
            decisionHandler(decided);
    }
    void decidePolicyForNavigationResponse(const std::shared_ptr<ModernWebView>&, const WebNavigationResponse& response,
                                           std::function<void(WKNavigationResponsePolicy)> decisionHandler) override
    {
        responses.push_back(response);
        decisionHandler(responsePolicy ? responsePolicy(response) : WKNavigationResponsePolicyAllow);
    }
    void didStartProvisionalNavigation(const std::shared_ptr<ModernWebView>&) override { events.push_back("start"); }
    void didReceiveServerRedirectForProvisionalNavigation(const std::shared_ptr<ModernWebView>&) override
    {
        events.push_back("redirect");
    }
    void didCommitNavigation(const std::shared_ptr<ModernWebView>&) override { events.push_back("commit"); }
    void didFinishNavigation(const std::shared_ptr<ModernWebView>&) override { events.push_back("finish"); }
    void didFailProvisionalNavigation(const std::shared_ptr<ModernWebView>&, const URLError& error) override
    {
        events.push_back("failProvisional");
        failures.push_back(error);
    }
    void didFailNavigation(const std::shared_ptr<ModernWebView>&, const URLError& error) override
    {
        events.push_back("fail");
        failures.push_back(error);
    }
    void webViewWebContentProcessDidTerminate(const std::shared_ptr<ModernWebView>&, WebProcessTermination reason) override
    {
        events.push_back("terminated");
        termination = reason;
    }
};

// A UI delegate that writes down new-window requests and script panels, and answers the panels a
// moment later as the test says (or holds the answers when told to).
struct UIRecorder : ModernWebViewUIDelegate {
    std::vector<WebNavigationAction> newWindows;
    std::vector<std::string> panels;
    // Read when a panel is requested, not when the reply goes out, so a change affects later
    // panels only.
    bool confirmAnswer = true;
    // Set it to nullopt to answer a prompt with no text at all, which differs from an empty
    // string.
    std::optional<std::string> promptAnswer = "typed";
    bool holdAnswers = false;
    // Complete replies, with the answer already bound, waiting for the test to call them. Filled
    // only while holdAnswers is set; clearing that flag does not send the ones already here.
    std::vector<std::function<void()>> held;

    std::shared_ptr<ModernWebView> createWebViewWithConfiguration(const std::shared_ptr<ModernWebView>&,
                                                                  const std::shared_ptr<WebViewConfiguration>&,
                                                                  const WebNavigationAction& action) override
    {
        newWindows.push_back(action);
        // No view is offered for the new window, so the request is only recorded.
        return nullptr;
    }
    void runJavaScriptAlertPanelWithMessage(const std::shared_ptr<ModernWebView>&, const std::string& message,
                                            std::function<void()> completionHandler) override
    {
        panels.push_back("alert:" + message);
        answer([completionHandler] { completionHandler(); });
    }
    void runJavaScriptConfirmPanelWithMessage(const std::shared_ptr<ModernWebView>&, const std::string& message,
                                              std::function<void(bool)> completionHandler) override
    {
        panels.push_back("confirm:" + message);
        answer([completionHandler, confirmed = confirmAnswer] { completionHandler(confirmed); });
    }
    void runJavaScriptTextInputPanelWithPrompt(const std::shared_ptr<ModernWebView>&, const std::string& prompt,
                                               const std::string& defaultText,
                                               std::function<void(std::optional<std::string>)> completionHandler) override
    {
        // A prompt "Name" with the default "Bob" is recorded as "prompt:Name:Bob".
        panels.push_back("prompt:" + prompt + ":" + defaultText);
        answer([completionHandler, text = promptAnswer] { completionHandler(text); });
    }

private:
    // The one way out for all three kinds of panel: each wraps its handler and answer into a call
    // without arguments, so holding and delaying need no knowledge of the answer's type. The reply
    // never runs inside the panel callback itself.
    void answer(std::function<void()> reply)
    {
        if (holdAnswers)
            held.push_back(std::move(reply));
        else
            MainQueue::after(0.02, std::move(reply));
    }
};

// A script message handler that keeps every message.
struct MessageRecorder : ScriptMessageHandler {
    std::vector<WebScriptMessage> messages;
    void didReceiveScriptMessage(const WebScriptMessage& message) override { messages.push_back(message); }
};

}  // namespace kit::testing
