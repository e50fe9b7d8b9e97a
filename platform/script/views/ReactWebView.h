#pragma once

#include <memory>
#include <string>

#include "platform/script/views/ReactView.h"
#include "platform/script/views/ViewManager.h"

namespace kit {

class ScriptWebView;

// The web view components of a React Native bundle — react-native-webview's RNCWebView and the
// former core pair RCTWebView (legacy) and RCTWKWebView (modern) — on the app's own component page
// (ScriptWebView), which keeps every rule for pages: the shared page objects of legacy pages under the
// messaging name, the message channel both ways, pages of other schemes never loaded in place.
// `useWebKit: false` asks for the legacy web view. The page's loads reach the script as React Native's
// loading events (topLoadingStart, topLoadingFinish, topLoadingError). Main thread only.
class ReactWebView : public ReactView {
public:
    static std::shared_ptr<ReactWebView> create(int reactTag, std::string viewName, ViewEventSink events);

    // The page, once the first props chose its kind; null before.
    const std::shared_ptr<ScriptWebView>& page() const { return page_; }
    // React Native's view commands: postMessage, injectJavaScript, reload, goBack, goForward, stopLoading.
    void command(const std::string& name, const Value& arguments);

    void layoutSubviews() override;

    // The description React Native's JavaScript reads for these names: the props it may send (the
    // base view's and ours, messaginEnableName included) and the events they raise.
    static Value viewConfig();

private:
    ReactWebView(std::string viewName, ViewEventSink events);
    void propsDidChange() override;

    ViewEventSink events_;
    std::shared_ptr<ScriptWebView> page_;
};

}  // namespace kit
