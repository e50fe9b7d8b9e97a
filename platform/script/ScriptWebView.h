#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/View.h"
#include "platform/web/LegacyWebView.h"
#include "platform/web/ModernWebView.h"
#include "platform/web/ScriptExport.h"

namespace kit {

class ScriptWebView;

// What the app binds into the documents of the legacy component pages, and where their calls go.
// Main thread.
class ScriptWebViewContextHook {
public:
    virtual ~ScriptWebViewContextHook() = default;
    // The objects each new main-frame document finds; `bindingName` is the component's messaging name.
    virtual ScriptPageObjects pageObjects(const std::string& bindingName) = 0;
    virtual void didCreateJavaScriptContext(const std::shared_ptr<ScriptWebView>& view,
                                            const std::shared_ptr<ScriptContext>& context) = 0;
    // A bound method that works on the main queue was called by the page of `view`.
    virtual void pageObjectCalled(const std::shared_ptr<ScriptWebView>& view, const std::string& method,
                                  const Value& arguments) = 0;
};

// The bundle's WebView element: a page inside the script layer's screens, in a legacy or a modern web
// view filling this view. With messaging on, the page and the bundle exchange texts under the
// messaging name: a modern page posts through window[name].postMessage (a script message handler of
// that name); a legacy page calls the object the app binds under that name, whose messages come back
// here through webPostMessage() and travel to the bundle as a navigation in a scheme of our own that
// is never loaded. Main thread.
class ScriptWebView : public View,
                      public LegacyWebViewDelegate,
                      public ModernWebViewNavigationDelegate,
                      public ScriptMessageHandler {
public:
    // The name pages find when the bundle chose none.
    static constexpr const char* defaultMessagingName = "ReactNativeWebView";
    // The scheme legacy pages' messages travel in; refused, never loaded.
    static constexpr const char* messagingScheme = "talvenor-webview-message";

    struct Source {
        // An absolute address, or inline HTML with the address it is loaded as (about:blank if none).
        std::string uri;
        std::optional<std::string> html;
        std::string baseUrl;
        friend bool operator==(const Source&, const Source&) = default;
    };

    static std::shared_ptr<ScriptWebView> create(bool modern);
    // Installed once by the app, before any component page loads.
    static void setContextHook(std::shared_ptr<ScriptWebViewContextHook> hook);

    bool isModern() const { return modern_ != nullptr; }
    // Loads when it differs from the source loaded last.
    void setSource(const Source& source);
    bool messagingEnabled() const { return messagingEnabled_; }
    void setMessagingEnabled(bool enabled);
    const std::string& messaginEnableName() const { return messaginEnableName_; }
    void setMessaginEnableName(std::string name);
    // messaginEnableName, or the default name when that is empty.
    std::string bindingName() const;

    // Told of each message a page sends: the page's fields ("url", "loading", "title", "canGoBack",
    // "canGoForward") and "data", the message text.
    void setOnMessage(std::function<void(Value event)> onMessage) { onMessage_ = std::move(onMessage); }
    // Told as the page's loads start ("start"), finish ("finish") or fail ("error", with "domain",
    // "code" and "description"), with the page's fields.
    void setOnLoading(std::function<void(const std::string& what, Value event)> onLoading) { onLoading_ = std::move(onLoading); }
    // The bundle's message to the page, dispatched there as a "message" event on the window.
    void postMessage(const std::string& message);
    // Runs the bundle's script in the page; its result goes nowhere.
    void injectJavaScript(const std::string& script) { evaluate(script); }
    // Loads the source again.
    void reload() { load(); }
    // The page before or after in its history; nothing when there is none.
    void goBack();
    void goForward();
    void stopLoading();

    // The one-slot queue of a legacy page's messages on their way to the bundle.
    const std::string& message() const { return message_; }
    bool messagePending() const { return messagePending_; }
    void webPostMessage(std::string message);
    void messageReceived();
    void processQueue();

    // Percent-encoded as UTF-8 with only letters, digits and "-._~" kept.
    static std::string escapedMessage(const std::string& message);

    void layoutSubviews() override;
    void didMoveToSuperview() override;

private:
    ScriptWebView() = default;
    std::shared_ptr<ScriptWebView> self();
    // The web view shown: the legacy or the modern one.
    const WebViewBase& page() const;
    void load();
    void updateMessaging();
    void sendMessageEvent(std::string data);
    // The page's address, title, whether it loads and can go back or forward.
    Value pageFields() const;
    void loading(const std::string& what, const URLError* error = nullptr);
    void evaluate(const std::string& script);

    // LegacyWebViewDelegate
    bool shouldStartLoadWithRequest(const std::shared_ptr<LegacyWebView>&, const URLRequest& request,
                                    UIWebViewNavigationType) override;
    void didCreateJavaScriptContext(const std::shared_ptr<LegacyWebView>&,
                                    const std::shared_ptr<ScriptContext>& context) override;
    void pageObjectCalled(const std::shared_ptr<LegacyWebView>&, std::uint64_t contextSerial, const std::string& object,
                          const std::string& method, const Value& arguments) override;
    void webViewDidStartLoad(const std::shared_ptr<LegacyWebView>&) override { loading("start"); }
    void webViewDidFinishLoad(const std::shared_ptr<LegacyWebView>&) override { loading("finish"); }
    void didFailLoadWithError(const std::shared_ptr<LegacyWebView>&, const URLError& error) override { loading("error", &error); }
    // ModernWebViewNavigationDelegate
    void didStartProvisionalNavigation(const std::shared_ptr<ModernWebView>&) override { loading("start"); }
    void didFinishNavigation(const std::shared_ptr<ModernWebView>&) override { loading("finish"); }
    void didFailProvisionalNavigation(const std::shared_ptr<ModernWebView>&, const URLError& error) override
    {
        loading("error", &error);
    }
    void didFailNavigation(const std::shared_ptr<ModernWebView>&, const URLError& error) override { loading("error", &error); }
    // ScriptMessageHandler
    void didReceiveScriptMessage(const WebScriptMessage& message) override;

    std::shared_ptr<LegacyWebView> legacy_;
    std::shared_ptr<ModernWebView> modern_;
    std::optional<Source> source_;
    bool messagingEnabled_ = false;
    std::string messaginEnableName_;
    // The name the modern page's handler and global are registered under; empty while none is.
    std::string registeredName_;
    std::uint64_t contextSerial_ = 0;
    std::string message_;
    bool messagePending_ = false;
    std::function<void(Value)> onMessage_;
    std::function<void(const std::string&, Value)> onLoading_;
};

}  // namespace kit
