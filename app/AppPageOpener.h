#pragma once

#include "common/PageOpener.h"

// The app's pages: the modern game container when a model's webViewType is "WKWebView", else the
// legacy one (also for no model); the captcha check's controller.
class AppPageOpener : public PageOpener {
public:
    std::shared_ptr<kit::ViewController> gamePage(const std::shared_ptr<GameModel>& model,
                                                 std::function<void()> back) override;
    std::shared_ptr<kit::ViewController> captchaCheck(kit::Value configuration) override;
};
