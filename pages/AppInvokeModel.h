#pragma once

#include <memory>

#include "pages/ComponentScriptExport.h"
#include "platform/script/ScriptWebView.h"

// The one object the script layer's legacy WebView pages find under the component's messaging name.
// Its page events go to the script layer as "nativeEvent"; its messages go to the component whose
// page got a new document last (rncView), which it keeps alive. Main thread, but for getInstance.
class AppInvokeModel : public ComponentScriptExport, public kit::ScriptWebViewContextHook {
public:
    // Made once, under a lock; any thread.
    static std::shared_ptr<AppInvokeModel> getInstance();

    const std::shared_ptr<kit::ScriptWebView>& rncView() const { return rncView_; }
    void setRncView(std::shared_ptr<kit::ScriptWebView> view) { rncView_ = std::move(view); }

    std::string getDeviceType() override { return "ios"; }
    // Component pages never get the member's token.
    std::string getMemberToken() override { return ""; }
    void popToUp() override;
    void resetToLogin() override;
    void resetToAccount() override;
    void popToHome() override;
    void pushToService() override;
    // Opens the address in another app, or shows the alert "提示" / "无法跳转".
    void weakUpThirdApp(const kit::Value& address) override;
    // Hands the message to rncView's queue.
    void postMessage(const kit::Value& message) override;
    // Not offered to pages: rncView's queue may go on.
    void messageReceived();

    kit::ScriptPageObjects pageObjects(const std::string& bindingName) override;
    void didCreateJavaScriptContext(const std::shared_ptr<kit::ScriptWebView>& view,
                                    const std::shared_ptr<kit::ScriptContext>& context) override;
    void pageObjectCalled(const std::shared_ptr<kit::ScriptWebView>& view, const std::string& method,
                          const kit::Value& arguments) override;

private:
    AppInvokeModel() = default;
    // "nativeCallReact" with {"method": "nativeEvent", "messageId": name}.
    static void postPageEvent(const std::string& name);

    std::shared_ptr<kit::ScriptWebView> rncView_;
};
