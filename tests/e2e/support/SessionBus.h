#pragma once

#include <string>

namespace kit::testing {

// The session bus that the test program and the programs it starts find (DBUS_SESSION_BUS_ADDRESS,
// which they inherit). Every e2e test starts with none: left unset, GLib would take the desktop's bus,
// or the one at $XDG_RUNTIME_DIR/bus, or under X with dbus-x11 installed start one of its own
// (dbus-launch --autolaunch), so "without a bus" would depend on the machine. A test that wants a bus
// starts a private one (PrivateBus) and names it here.
void useSessionBus(const std::string& address);
// "disabled:": GLib refuses it as an address at once, and neither looks further nor autolaunches.
void useNoSessionBus();

}  // namespace kit::testing
