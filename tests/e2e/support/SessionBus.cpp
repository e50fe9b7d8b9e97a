/*
 * Sets the process's bus address, replacing any earlier value; programs started later inherit it.
 */
#include "tests/e2e/support/SessionBus.h"

#include <cstdlib>

namespace kit::testing {

void useSessionBus(const std::string& address)
{
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

void useNoSessionBus()
{
    useSessionBus("disabled:");
}

}  // namespace kit::testing
