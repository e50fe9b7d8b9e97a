#pragma once

#include <memory>

#include "platform/script/ScriptEventEmitter.h"

namespace kit {

// NativeModules.AccessibilityManager: what React Native's AccessibilityInfo asks on iOS. Every query
// (bold text, grayscale, inverted colours, reduced motion and transparency, darker colours, cross-fade
// transitions, VoiceOver) answers false through its success callback: kit has no screen reader.
// Announcements and focus requests are one debug line each. Made per bridge; module queue.
class AccessibilityManagerModule : public ScriptEventEmitter {
public:
    static std::shared_ptr<AccessibilityManagerModule> create();
    std::vector<std::string> supportedEvents() const override
    {
        return {"screenReaderChanged", "boldTextChanged", "grayscaleChanged", "invertColorsChanged",
                "reduceMotionChanged", "reduceTransparencyChanged", "darkerSystemColorsChanged",
                "announcementFinished"};
    }

private:
    AccessibilityManagerModule();
};

}  // namespace kit
