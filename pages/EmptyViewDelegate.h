#pragma once

#include <memory>

#include "platform/ui/Button.h"

// Hears the placeholder's retry (or contact) button.
class EmptyViewDelegate {
public:
    virtual ~EmptyViewDelegate() = default;
    virtual void emptyViewRefreshWithSender(const std::shared_ptr<kit::Button>& sender) = 0;
};
