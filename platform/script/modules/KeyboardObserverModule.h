#pragma once

#include <memory>

#include "platform/script/ScriptEventEmitter.h"

namespace kit {

// NativeModules.KeyboardObserver: the emitter React Native's Keyboard listens on. Kit's text fields take
// keys from the desktop's keyboard, which never covers the screen, so no keyboard frame events are
// sent; the module exists because `new NativeEventEmitter(...)` in the JavaScript needs it. Per bridge.
class KeyboardObserverModule : public ScriptEventEmitter {
public:
    static std::shared_ptr<KeyboardObserverModule> create()
    {
        return std::shared_ptr<KeyboardObserverModule>(new KeyboardObserverModule);
    }
    std::vector<std::string> supportedEvents() const override
    {
        return {"keyboardWillShow", "keyboardDidShow", "keyboardWillHide", "keyboardDidHide",
                "keyboardWillChangeFrame", "keyboardDidChangeFrame"};
    }

private:
    KeyboardObserverModule() = default;
};

}  // namespace kit
