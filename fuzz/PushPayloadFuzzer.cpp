// A push's bytes, as any distributor on the session bus may deliver them, and a notification's target
// text, as the desktop hands it back when one is opened. A message is a remote notification exactly
// when its "aps" holds an "alert", and a shown notification always has a title.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/services/push/PushPayload.h"
#include "platform/services/push/PushService.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(fuzz::text(data, size));
    const auto message = kit::PushMessage::classify(bytes);
    if (message.kind != kit::PushMessage::Kind::unusable) {
        if (!message.payload.is_object())
            fuzz::finding("a usable push is no dictionary", bytes);
        const auto aps = message.payload.find("aps");
        const bool alert = aps != message.payload.end() && aps->is_object() && aps->contains("alert");
        if (alert != (message.kind == kit::PushMessage::Kind::remoteNotification))
            fuzz::finding("a push is classified against its \"aps.alert\"", bytes);
        if (kit::NotificationTexts::of(message.payload, "Talvenor").title.empty())
            fuzz::finding("a notification has no title", bytes);
    } else if (message.reason.empty()) {
        fuzz::finding("an unusable push comes without a reason", bytes);
    }

    // The service itself, without a session bus: it logs what it would have shown.
    kit::PushService::shared().receive(bytes);
    kit::PushService::remotePayloadOf(bytes);
    return 0;
}
