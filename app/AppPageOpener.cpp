/*
 * Builds pages for callers that know only the PageOpener interface, and leaves presenting them to
 * the caller.
 */
#include "app/AppPageOpener.h"

#include "common/GameModel.h"
#include "pages/HDWebController.h"
#include "pages/WKWebViewController.h"
#include "verify/VerifyBotViewController.h"

std::shared_ptr<kit::ViewController> AppPageOpener::gamePage(const std::shared_ptr<GameModel>& model,
                                                            std::function<void()> back)
{
    std::shared_ptr<kit::ViewController> page;
    // The null test must come first, as the type is read through the pointer. A null model
    // therefore reaches the legacy page's initialiser.
    if (model && model->webViewType == "WKWebView") {
        auto modern = WKWebViewController::initWithGameModel(model);
        modern->setBackReactCallback(std::move(back));
        page = modern;
    } else {
        auto legacy = HDWebController::initWithGameModel(model);
        legacy->setBackReactCallback(std::move(back));
        page = legacy;
    }
    // Set after the branches join, so both kinds of page cover the full screen.
    page->setModalPresentationStyle(kit::UIModalPresentationFullScreen);
    return page;
}

std::shared_ptr<kit::ViewController> AppPageOpener::captchaCheck(kit::Value configuration)
{
    auto controller = VerifyBotViewController::create();
    controller->setConfigDic(std::move(configuration));
    return controller;
}
