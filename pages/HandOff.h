#pragma once

#include <functional>

#include "platform/foundation/URL.h"

// Handing an address to another app on a page's behalf. A page and whatever it embeds may be hostile,
// so: an address the member's own tap asked for goes at once; one a page script asked for alone is
// first put to the member ("提示": open or cancel, naming the scheme); and one hand-off at a time —
// while an ask or a launch is under way, further requests are dropped with one log line. Addresses of
// this machine and of file managers are never handed over (the URL opener refuses them). Main thread.
namespace handoff {

enum class Outcome {
    opened,
    // No app opens it, or the launch failed.
    notOpened,
    // The member said no.
    declined,
    // Another hand-off was under way.
    dropped,
};

// Whether an app opens the address at all.
bool canOpen(const kit::URL& url);
// `finished` runs once, on the main queue, with how it went.
void openInAnotherApp(const kit::URL& url, bool userGesture, std::function<void(Outcome)> finished = {});

}  // namespace handoff
