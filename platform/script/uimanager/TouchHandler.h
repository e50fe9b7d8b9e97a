#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/GestureRecognizer.h"

namespace kit {

class ViewRegistry;

// Watches the touches on a root view of the script's screens and tells the script of them as React
// Native's touch events (topTouchStart, topTouchMove, topTouchEnd, topTouchCancel, with the touched
// view's React tag and the touch in the root view's and in that view's coordinates), for
// RCTEventEmitter.receiveTouches. A modal's content, shown apart from the root view, has one of its
// own. The registry is held weakly: it owns the modal hosts whose content holds a handler. It never takes a touch sequence itself, so native gestures (a
// scroll view's drag) still work; when one of them takes the sequence the script hears a cancel.
// Main thread only.
class TouchHandler : public GestureRecognizer {
public:
    // `send` gets receiveTouches' arguments: [eventName, touches, changedIndices].
    static std::shared_ptr<TouchHandler> create(std::weak_ptr<ViewRegistry> registry, std::function<void(Value)> send);

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    void reset() override;

private:
    TouchHandler(std::weak_ptr<ViewRegistry> registry, std::function<void(Value)> send);
    void send(const char* eventName, const Touch& touch);

    std::weak_ptr<ViewRegistry> registry_;
    std::function<void(Value)> send_;
    // The React tag of the view the sequence under way started on; 0 when none is under way.
    int target_ = 0;
    int identifier_ = 0;
    std::optional<Touch> last_;
};

}  // namespace kit
