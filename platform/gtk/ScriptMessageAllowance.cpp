/*
 * Counts messages in windows of a second, the next one opened by the first message after the last
 * has run out, with refusals tallied for a delayed log line.
 */
#include "platform/gtk/ScriptMessageAllowance.h"

#include <utility>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

namespace kit::gtk {

bool ScriptMessageAllowance::admit()
{
    const gint64 now = g_get_monotonic_time();
    if (now - windowStart_ >= G_USEC_PER_SEC) {
        windowStart_ = now;
        used_ = 0;
    }
    if (used_ < scriptMessagesPerSecond) {
        ++used_;
        return true;
    }
    // The first refusal sets the timer for the rest of the window, 0.3 s if 0.7 s have passed.
    if (dropped_++ == 0)
        report_ = MainQueue::after(static_cast<double>(windowStart_ + G_USEC_PER_SEC - now) / G_USEC_PER_SEC, [this] {
            log::warn("[page] {} script messages to the app were dropped: the page sent more than {} a second",
                      std::exchange(dropped_, 0), scriptMessagesPerSecond);
        });
    return false;
}

}  // namespace kit::gtk
