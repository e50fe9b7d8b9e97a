#include "common/AppShell.h"

#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"

std::shared_ptr<AppShell> appShell()
{
    // Taken once it is there; asked again while the application has none yet, so an early call
    // cannot leave the app without its shell for the rest of the run.
    static std::shared_ptr<AppShell> shell;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (!shell) {
        shell = std::dynamic_pointer_cast<AppShell>(kit::Application::shared().delegate());
        if (!shell)
            kit::log::error("appShell: the application has no delegate of the app's own kind yet");
    }
    return shell;
}
