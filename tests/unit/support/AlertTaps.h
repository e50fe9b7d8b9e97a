#pragma once

#include <memory>
#include <string>

#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"

namespace kit::testing {

// The alert the window's root controller presents, if any.
inline std::shared_ptr<AlertController> shownAlert(const Window& window)
{
    return std::dynamic_pointer_cast<AlertController>(window.rootViewController()->presentedViewController());
}

// Taps the shown alert's button with that title, as the member does: the alert goes, then the button's
// handler runs. False when no alert is shown or it has no such button.
inline bool tapAlertButton(const Window& window, const std::string& title)
{
    auto alert = shownAlert(window);
    if (!alert)
        return false;
    for (const auto& action : alert->actions())
        if (action->title() == title) {
            alert->dismissViewController(false);
            action->perform();
            return true;
        }
    return false;
}

}  // namespace kit::testing
