#pragma once

#include <glib.h>

#include <cstddef>
#include <cstdint>

#include "platform/foundation/Timer.h"

namespace kit::gtk {

// What a page's script messages may cost the main thread: so many a second, the rest dropped before
// any work is done on them, counted, and reported once their second is over. The same numbers go into
// the guard script each page runs (scripts/message-guard.js), which holds the page to them before its
// messages reach WebKit's delivery.
constexpr std::size_t scriptMessagesPerSecond = 20000;
constexpr std::size_t largestScriptMessage = 1024 * 1024;

// Counts one page's script messages against scriptMessagesPerSecond. Owned by the page's state. Main
// thread.
class ScriptMessageAllowance {
public:
    ScriptMessageAllowance() = default;
    ~ScriptMessageAllowance() { report_.cancel(); }
    ScriptMessageAllowance(const ScriptMessageAllowance&) = delete;
    ScriptMessageAllowance& operator=(const ScriptMessageAllowance&) = delete;

    // Whether one more message fits in this second's share.
    bool admit();

private:
    gint64 windowStart_ = 0;
    std::size_t used_ = 0;
    std::uint64_t dropped_ = 0;
    Timer report_;
};

}  // namespace kit::gtk
