/*
 * Sends named events to the script layer from a single shared emitter. Each call method maps to
 * one fixed event name and passes its value on, except that the verify response is first turned
 * into text. shareInstace is the one place here where the object is made, and create forwards to
 * it.
 */
#include "common/NativeCallReact.h"

#include "platform/foundation/Log.h"
#include "platform/script/ScriptModuleRegistry.h"

KIT_SCRIPT_MODULE(NativeCallReact, "");

std::shared_ptr<NativeCallReact> NativeCallReact::shareInstace()
{
    // Made once, under the guard of a function-local static, whoever asks first.
    static const std::shared_ptr<NativeCallReact> instance(new NativeCallReact);
    return instance;
}

std::shared_ptr<NativeCallReact> NativeCallReact::create()
{
    return shareInstace();
}

std::vector<std::string> NativeCallReact::supportedEvents() const
{
    // Each name sent below is listed here; a new event needs its name in both places.
    return {"navigatePersonalCenter", "JPushInfo", "SaveJPushRegId", "nativeEvent", "verifygetmsg"};
}

void NativeCallReact::callReactNativeShowAccountView()
{
    sendEventWithName("navigatePersonalCenter", kit::Value::object());
}

void NativeCallReact::callReactNativeShowSystemView(const kit::Value& value)
{
    sendEventWithName("JPushInfo", value);
}

void NativeCallReact::callReactSaveRegId(const kit::Value& value)
{
    sendEventWithName("SaveJPushRegId", value);
}

void NativeCallReact::callReactNativePopToUp(std::optional<kit::Value> value)
{
    sendEventWithName("nativeEvent", std::move(value));
}

void NativeCallReact::callReactNativeVerifyResponse(const std::optional<kit::Value>& result)
{
    sendEventWithName("verifygetmsg", verifyResponseText(result));
}

std::string NativeCallReact::verifyResponseText(const std::optional<kit::Value>& result)
{
    // Caught before dump, which would write null as "null" and an empty dictionary as "{}".
    if (!result || result->is_null() || result->empty())
        return "";
    try {
        return result->dump(2);
    } catch (const kit::Value::exception& error) {
        // No body is defined for a result that cannot be written; the script reads "" as no result.
        kit::log::error("{}", error.what());
        return "";
    }
}
