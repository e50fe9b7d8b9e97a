#include "common/AppDelegateAccess.h"

#include <mutex>

#include "app/AppDelegate.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"

std::shared_ptr<AppDelegate> appDelegate()
{
    // Taken once it is there; asked again while the application has none yet, so an early call
    // cannot leave the app without its delegate for the rest of the run.
    static std::shared_ptr<AppDelegate> delegate;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (!delegate) {
        delegate = std::dynamic_pointer_cast<AppDelegate>(kit::Application::shared().delegate());
        if (!delegate)
            kit::log::error("appDelegate: the application has no delegate of the app's own kind yet");
    }
    return delegate;
}
