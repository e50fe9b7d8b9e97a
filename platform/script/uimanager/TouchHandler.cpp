#include "platform/script/uimanager/TouchHandler.h"

#include "platform/script/uimanager/ViewRegistry.h"
#include "platform/ui/View.h"

namespace kit {

std::shared_ptr<TouchHandler> TouchHandler::create(std::weak_ptr<ViewRegistry> registry, std::function<void(Value)> send)
{
    auto handler = std::shared_ptr<TouchHandler>(new TouchHandler(std::move(registry), std::move(send)));
    // Watching must not keep the touched view from its own handling.
    handler->setCancelsTouchesInView(false);
    return handler;
}

TouchHandler::TouchHandler(std::weak_ptr<ViewRegistry> registry, std::function<void(Value)> send)
    : registry_(std::move(registry))
    , send_(std::move(send))
{
}

void TouchHandler::touchesBegan(const Touch& touch)
{
    GestureRecognizer::touchesBegan(touch);
    const auto touched = touch.view.lock();
    const auto registry = registry_.lock();
    target_ = registry ? registry->reactTagAt(touched.get()) : 0;
    if (!target_)
        return;
    ++identifier_;
    send("topTouchStart", touch);
}

void TouchHandler::touchesMoved(const Touch& touch)
{
    GestureRecognizer::touchesMoved(touch);
    if (!target_)
        return;
    // Another recogniser took the sequence: for the script, the touch is over.
    if (state() == GestureState::failed) {
        send("topTouchCancel", touch);
        target_ = 0;
        return;
    }
    send("topTouchMove", touch);
}

void TouchHandler::touchesEnded(const Touch& touch)
{
    GestureRecognizer::touchesEnded(touch);
    if (!target_)
        return;
    send(state() == GestureState::failed ? "topTouchCancel" : "topTouchEnd", touch);
    target_ = 0;
}

void TouchHandler::touchesCancelled(const Touch& touch)
{
    GestureRecognizer::touchesCancelled(touch);
    if (!target_)
        return;
    send("topTouchCancel", touch);
    target_ = 0;
}

void TouchHandler::reset()
{
    if (target_ && last_)
        send("topTouchCancel", *last_);
    target_ = 0;
    GestureRecognizer::reset();
}

void TouchHandler::send(const char* eventName, const Touch& touch)
{
    last_ = touch;
    const auto root = view();
    const auto registry = registry_.lock();
    const auto target = registry ? registry->view(target_) : nullptr;
    const Point page = touch.locationIn(root.get());
    const Point location = touch.locationIn(target ? target.get() : root.get());
    const Value point = {{"target", target_},
                         {"identifier", identifier_ % 20},
                         {"pageX", page.x},
                         {"pageY", page.y},
                         {"locationX", location.x},
                         {"locationY", location.y},
                         {"timestamp", touch.timestamp * 1000}};
    send_(Value::array({eventName, Value::array({point}), Value::array({0})}));
}

}  // namespace kit
