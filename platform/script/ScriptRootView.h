#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/script/ScriptError.h"
#include "platform/ui/Label.h"
#include "platform/ui/Painter.h"
#include "platform/ui/View.h"

namespace kit {

class ScriptBridge;
class ScriptElementTree;
class ScriptWebView;

// The view a bundle's component draws into. Made on the main thread with the bridge, the name the
// bundle registered the component under, and its initial properties; the component runs once the
// bundle is loaded, and what it returns is drawn here as a vertical list of views. Holds its bridge.
// Main thread only.
class ScriptRootView : public View {
public:
    static std::shared_ptr<ScriptRootView> create(std::shared_ptr<ScriptBridge> bridge, std::string moduleName,
                                                  Value initialProperties);
    ~ScriptRootView() override;

    std::shared_ptr<ScriptBridge> bridge() const { return bridge_; }
    const std::string& moduleName() const { return moduleName_; }
    const Value& initialProperties() const { return initialProperties_; }

    // The runtime calls these. draw() takes {generation, elements: [...]} as the bundle's runtime
    // describes its element tree; showError() replaces whatever is drawn with a red panel.
    void draw(const Value& description);
    // The view's own drawing stays as View has it; the bundle's draw() above is another thing.
    using View::draw;
    void showError(const ScriptError& error);
    // The red panel's text; nothing while no error is shown.
    std::optional<std::string> errorText() const;
    // The bundle's message to the page of the WebView element drawn under `key`.
    void postToWebView(const std::string& key, const std::string& message);
    // The WebView element drawn under `key`; null when the last drawing has none.
    std::shared_ptr<ScriptWebView> webView(const std::string& key) const;

    void layoutSubviews() override;

protected:
    ScriptRootView();

private:
    void clear();
    void removeWebViews();
    // The web view of a WebView element, kept from the previous drawing when its key and kind match.
    std::shared_ptr<ScriptWebView> webViewFor(const Value& element,
                                              std::map<std::string, std::shared_ptr<ScriptWebView>>& drawn);

    std::shared_ptr<ScriptBridge> bridge_;
    std::string moduleName_;
    Value initialProperties_;
    int tag_ = 0;
    Size laidOutSize_{-1, -1};
    int generation_ = 0;
    std::unique_ptr<ScriptElementTree> tree_;
    std::map<std::string, std::shared_ptr<ScriptWebView>> webViews_;
    std::shared_ptr<View> errorPanel_;
    std::shared_ptr<Label> errorLabel_;
};

}  // namespace kit
