#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/script/ScriptEventEmitter.h"

// The one script module through which native code tells the script layer that something happened.
// There is exactly one in the process: every way of making it (shareInstace, create, the script
// runtime setting up its modules) gives the same object, made once even when several threads ask at
// the same time. Any thread may send.
class NativeCallReact : public kit::ScriptEventEmitter {
public:
    static std::shared_ptr<NativeCallReact> shareInstace();
    // Another way of making it; the same object again.
    static std::shared_ptr<NativeCallReact> create();

    std::vector<std::string> supportedEvents() const override;

    // "navigatePersonalCenter" with an empty dictionary.
    void callReactNativeShowAccountView();
    // "JPushInfo" with the value unchanged.
    void callReactNativeShowSystemView(const kit::Value& value);
    // "SaveJPushRegId" with the value unchanged.
    void callReactSaveRegId(const kit::Value& value);
    // "nativeEvent" with the value unchanged, or with no body.
    void callReactNativePopToUp(std::optional<kit::Value> value);
    // "verifygetmsg" with the result as indented JSON text; the empty text for no or an empty result.
    void callReactNativeVerifyResponse(const std::optional<kit::Value>& result);

    // The text "verifygetmsg" carries for a result.
    static std::string verifyResponseText(const std::optional<kit::Value>& result);

private:
    NativeCallReact() = default;
};
