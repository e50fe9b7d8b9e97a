#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Value.h"

struct GameModel;

namespace kit {
class ViewController;
}

// Makes the pages the script layer's commands open, so the commands need not know the page classes.
// The app gives one to the commands when it starts. Main thread.
class PageOpener {
public:
    virtual ~PageOpener() = default;

    // The game page for a model (none for a model that could not be read), not yet pushed, full screen,
    // calling `back` once it has gone.
    virtual std::shared_ptr<kit::ViewController> gamePage(const std::shared_ptr<GameModel>& model,
                                                         std::function<void()> back) = 0;
    // The captcha check for its configuration, not yet shown; loading its view starts the check.
    virtual std::shared_ptr<kit::ViewController> captchaCheck(kit::Value configuration) = 0;
};
