#pragma once

#include <memory>

#include "platform/foundation/MainLoopBackend.h"

namespace kit {

// The main loop the app runs on: GLib's default main context.
std::shared_ptr<MainLoopBackend> makeGLibMainLoop();

}  // namespace kit
