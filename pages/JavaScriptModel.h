#pragma once

#include <memory>

#include "common/GameModel.h"
#include "pages/PageScriptDelegate.h"
#include "platform/web/ScriptExport.h"
#include "platform/ui/ViewController.h"
#include "platform/web/ScriptContext.h"

// "AppInvokeModel" in a legacy game page's script context: one per context, holding the page and the
// context weakly, so a call after the page has gone finds no page and does nothing.
class JavaScriptModel : public PageScriptDelegate {
public:
    static std::shared_ptr<JavaScriptModel> create() { return std::shared_ptr<JavaScriptModel>(new JavaScriptModel); }
    // "AppInvokeModel" as a page of the game finds it: its methods in order, getDeviceType and
    // getMemberToken answered in the page with the answers and log lines of the methods below.
    // The token is answered only to documents of the site of `gameAddress`, where the game is loaded.
    static kit::ScriptExportedObject pageObject(const std::shared_ptr<GameModel>& model, const std::string& gameAddress);

    std::shared_ptr<kit::ViewController> controller() const { return controller_.lock(); }
    void setController(std::weak_ptr<kit::ViewController> controller) { controller_ = std::move(controller); }
    std::shared_ptr<kit::ScriptContext> jsContext() const { return jsContext_.lock(); }
    void setJsContext(std::weak_ptr<kit::ScriptContext> context) { jsContext_ = std::move(context); }

    // "ios".
    std::string getDeviceType() override;
    // The token of the model the legacy page was opened with; the empty text without page or model.
    std::string getMemberToken() override;
    // Main queue: backs out of the page.
    void popToUp() override;
    // What popToHome does, then "navigatePersonalCenter" to the script layer from the calling thread.
    void resetToLogin() override;
    void resetToAccount() override {}
    // Main queue: backs out of the page.
    void popToHome() override;
    // Main queue: nothing to show.
    void pushToService() override;
    // Main queue: opens the address in another app, or shows "无法启动APP" over the page.
    void weakUpThirdApp(const kit::Value& address) override;

private:
    JavaScriptModel() = default;

    std::weak_ptr<kit::ViewController> controller_;
    std::weak_ptr<kit::ScriptContext> jsContext_;
};
