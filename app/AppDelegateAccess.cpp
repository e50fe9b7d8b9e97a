/*
 * Downcasts the app shell, giving null when it is null or another type.
 */
#include "app/AppDelegateAccess.h"

#include "app/AppDelegate.h"
#include "common/AppShell.h"

std::shared_ptr<AppDelegate> appDelegate()
{
    return std::dynamic_pointer_cast<AppDelegate>(appShell());
}
