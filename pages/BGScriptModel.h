#pragma once

#include <memory>

#include "pages/BGJavaScriptDelegate.h"
#include "platform/ui/ViewController.h"
#include "platform/web/ScriptContext.h"
#include "platform/web/ScriptExport.h"

// "CallNative" in a legacy game page's script context: one per context, holding the page and the
// context weakly.
class BGScriptModel : public BGJavaScriptDelegate {
public:
    static std::shared_ptr<BGScriptModel> create() { return std::shared_ptr<BGScriptModel>(new BGScriptModel); }
    // "CallNative" as a page finds it: isWebView answered in the page as here, closeGame.
    static kit::ScriptExportedObject pageObject();

    std::shared_ptr<kit::ViewController> controller() const { return controller_.lock(); }
    void setController(std::weak_ptr<kit::ViewController> controller) { controller_ = std::move(controller); }
    std::shared_ptr<kit::ScriptContext> jsContext() const { return jsContext_.lock(); }
    void setJsContext(std::weak_ptr<kit::ScriptContext> context) { jsContext_ = std::move(context); }

    bool isWebView() override { return pageObject().methods.front().answer->get<bool>(); }
    // Main queue: pops the page from its navigation stack, animated, when it still has one.
    void closeGame() override;

private:
    BGScriptModel() = default;

    std::weak_ptr<kit::ViewController> controller_;
    std::weak_ptr<kit::ScriptContext> jsContext_;
};
