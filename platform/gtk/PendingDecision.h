#pragma once

#include <webkit/webkit.h>

#include <utility>

#include "platform/foundation/GRef.h"

namespace kit::gtk {

// A policy decision WebKit waits for. Answered once: by the client's handler, or with "ignore" when
// the handler is dropped uncalled or the page goes away first. Held by the page's state and by the
// client's handler. Main thread.
class PendingDecision {
public:
    explicit PendingDecision(WebKitPolicyDecision* decision) : decision_(GRef<WebKitPolicyDecision>::retain(decision)) {}
    ~PendingDecision() { answer(false); }
    PendingDecision(const PendingDecision&) = delete;
    PendingDecision& operator=(const PendingDecision&) = delete;

    void answer(bool use)
    {
        auto decision = std::move(decision_);
        if (!decision)
            return;
        if (use)
            webkit_policy_decision_use(decision.get());
        else
            webkit_policy_decision_ignore(decision.get());
    }
    bool answered() const { return !decision_; }

private:
    GRef<WebKitPolicyDecision> decision_;
};

}  // namespace kit::gtk
