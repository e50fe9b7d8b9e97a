/*
 * Makes alert buttons through a private constructor, so each is owned by a shared_ptr and
 * perform() can pass shared_from_this() to the handler.
 */
#include "platform/ui/AlertAction.h"

namespace kit {

std::shared_ptr<AlertAction> AlertAction::create(std::optional<std::string> title, AlertActionStyle style,
                                                 Handler handler)
{
    return std::shared_ptr<AlertAction>(new AlertAction(std::move(title), style, std::move(handler)));
}

AlertAction::AlertAction(std::optional<std::string> title, AlertActionStyle style, Handler handler)
    : title_(std::move(title)), style_(style), handler_(std::move(handler))
{
}

// Does not look at isEnabled(); AlertController::actionTapped checks it first.
void AlertAction::perform()
{
    if (handler_)
        handler_(shared_from_this());
}

}  // namespace kit
