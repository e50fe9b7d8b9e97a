#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <string>
#include <utility>

#include "platform/foundation/Log.h"

namespace kit {

// Wraps a handler the engine must see called exactly once: a second call is ignored with a log line,
// and when every copy is gone uncalled, `dropped` answers in its place.
template <typename... Args>
std::function<void(Args...)> onceHandler(std::type_identity_t<std::function<void(Args...)>> handler, std::function<void()> dropped,
                                         std::string what)
{
    struct State {
        std::function<void(Args...)> handler;
        std::function<void()> dropped;
        std::string what;
        bool called = false;
        ~State()
        {
            if (!called && dropped) {
                log::warn("web: {} was never answered; answering it by default", what);
                dropped();
            }
        }
    };
    // Filled in place: a temporary State would answer by default as it went.
    auto state = std::make_shared<State>();
    state->handler = std::move(handler);
    state->dropped = std::move(dropped);
    state->what = std::move(what);
    return [state](Args... args) {
        if (state->called) {
            log::warn("web: {} was answered twice; the second answer is ignored", state->what);
            return;
        }
        state->called = true;
        if (state->handler)
            state->handler(std::forward<Args>(args)...);
    };
}

}  // namespace kit
