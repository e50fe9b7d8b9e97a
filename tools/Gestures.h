#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Geometry.h"

namespace kit::gtk {
class GtkHostWindow;
}

// A finger on the window, through its own touch entry point, as the tour and the control interface
// move it: a tap is down and up 50 ms apart, a drag twelve moves one frame apart. `done` runs once the
// finger is lifted. Points are in the window's coordinates. Main thread.
namespace gestures {

void tap(const std::shared_ptr<kit::gtk::GtkHostWindow>& host, const kit::Point& point,
         std::function<void()> done = {});
void drag(const std::shared_ptr<kit::gtk::GtkHostWindow>& host, const kit::Point& from, const kit::Point& to,
          std::function<void()> done = {});

}  // namespace gestures
