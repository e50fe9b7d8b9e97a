#pragma once

#include <memory>
#include <string>

#include "platform/web/ScriptContext.h"
#include "platform/web/WebViewBase.h"

namespace kit {

class LegacyWebView;

enum UIDataDetectorTypes : unsigned long {
    UIDataDetectorTypeNone = 0,
    UIDataDetectorTypePhoneNumber = 1 << 0,
    UIDataDetectorTypeLink = 1 << 1,
    UIDataDetectorTypeAddress = 1 << 2,
    UIDataDetectorTypeCalendarEvent = 1 << 3,
    UIDataDetectorTypeShipmentTrackingNumber = 1 << 4,
    UIDataDetectorTypeFlightNumber = 1 << 5,
    UIDataDetectorTypeLookupSuggestion = 1 << 6,
};

// Told how each load of the legacy web view goes.
class LegacyWebViewDelegate {
public:
    virtual ~LegacyWebViewDelegate() = default;

    // Whether the request may load in place; true when not answered.
    virtual bool shouldStartLoadWithRequest(const std::shared_ptr<LegacyWebView>&, const URLRequest&,
                                            UIWebViewNavigationType)
    {
        return true;
    }
    virtual void webViewDidStartLoad(const std::shared_ptr<LegacyWebView>&) {}
    virtual void webViewDidFinishLoad(const std::shared_ptr<LegacyWebView>&) {}
    virtual void didFailLoadWithError(const std::shared_ptr<LegacyWebView>&, const URLError&) {}
    virtual void webViewWebContentProcessDidTerminate(const std::shared_ptr<LegacyWebView>&, WebProcessTermination) {}
    // The page's main frame has a new document and, with it, a new script context: once per document,
    // on the main thread. Inner frames' contexts are never reported.
    virtual void didCreateJavaScriptContext([[maybe_unused]] const std::shared_ptr<LegacyWebView>& webView,
                                            [[maybe_unused]] const std::shared_ptr<ScriptContext>& context)
    {
    }
    // A page script called a method of a bound object that works on the main queue (see setPageObjects).
    virtual void pageObjectCalled([[maybe_unused]] const std::shared_ptr<LegacyWebView>& webView,
                                  [[maybe_unused]] std::uint64_t contextSerial, [[maybe_unused]] const std::string& object,
                                  [[maybe_unused]] const std::string& method, [[maybe_unused]] const Value& arguments)
    {
    }
};

// The legacy web view: a page in the installed web engine with one delegate (held weakly), synchronous
// script evaluation, and the phone's settings of that view. Links that ask for a new window load in
// place, after the delegate's decision; page script panels show as the app's alerts. Main thread.
class LegacyWebView : public WebViewBase {
public:
    static std::shared_ptr<LegacyWebView> create(const Rect& frame = {},
                                                 WebProcessGroup processGroup = WebProcessGroup::gamePages);
    ~LegacyWebView() override;

    void setDelegate(std::weak_ptr<LegacyWebViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<LegacyWebViewDelegate> delegate() const { return delegate_.lock(); }

    void loadRequest(const URLRequest& request);
    void loadHTMLString(const std::string& html, const kit::URL& baseURL);
    void stopLoading();
    // The native objects its pages' scripts find in every main-frame document loaded from now on.
    void setPageObjects(const ScriptPageObjects& objects);
    // The script's value as text (the empty text for none, or when it fails or takes over 5 seconds).
    // Keeps the main loop running while it waits.
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);

    bool allowsInlineMediaPlayback() const { return allowsInlineMediaPlayback_; }
    void setAllowsInlineMediaPlayback(bool allows);
    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool scales) { scalesPageToFit_ = scales; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
    unsigned long dataDetectorTypes() const { return dataDetectorTypes_; }
    void setDataDetectorTypes(unsigned long types) { dataDetectorTypes_ = types; }

private:
    LegacyWebView() = default;
    std::shared_ptr<LegacyWebView> self();

    void decideNavigationAction(const WebNavigationAction& action,
                                std::function<void(WKNavigationActionPolicy)> decision) override;
    void decideNavigationResponse(const WebNavigationResponse&,
                                  std::function<void(WKNavigationResponsePolicy)> decision) override
    {
        decision(WKNavigationResponsePolicyAllow);
    }
    void newWindowRequested(const WebNavigationAction& action) override;
    void loadStarted() override;
    void loadRedirected() override {}
    void loadCommitted() override {}
    void loadFinished() override;
    void loadFailed(const URLError& error, bool provisional) override;
    void progressChanged(double) override {}
    void titleChanged() override {}
    void runScriptDialog(WebScriptDialogKind kind, const std::string& message, const std::string& defaultText,
                         std::function<void(bool, std::optional<std::string>)> completion) override;
    void scriptMessageReceived(const WebScriptMessage&) override {}
    void webProcessTerminated(WebProcessTermination reason) override;
    void scriptContextCreated(std::shared_ptr<ScriptContext> context) override;
    void pageObjectCalled(std::uint64_t contextSerial, const std::string& object, const std::string& method,
                          const Value& arguments) override;

    std::weak_ptr<LegacyWebViewDelegate> delegate_;
    bool allowsInlineMediaPlayback_ = false;
    bool scalesPageToFit_ = false;
    bool multipleTouchEnabled_ = false;
    unsigned long dataDetectorTypes_ = UIDataDetectorTypeNone;
};

}  // namespace kit
