/*
 * Plays a finger's touches into the host window on a timetable: the first touch goes out at once,
 * the rest through delayed main-queue blocks. Each block holds the host, so the window outlives
 * the gesture.
 */
#include "tools/Gestures.h"

#include "platform/foundation/MainQueue.h"
#include "platform/gtk/GtkHostWindow.h"

namespace gestures {
namespace {

// How long a finger rests on a tap.
constexpr double tapSeconds = 0.05;
// A drag moves the finger this many times, one frame apart.
constexpr int dragMoves = 12;
constexpr double dragMoveSeconds = 0.016;

}  // namespace

void tap(const std::shared_ptr<kit::gtk::GtkHostWindow>& host, const kit::Point& point, std::function<void()> done)
{
    host->touch(kit::TouchPhase::began, point);
    kit::MainQueue::after(tapSeconds, [host, point, done = std::move(done)] {
        host->touch(kit::TouchPhase::ended, point);
        if (done)
            done();
    });
}

void drag(const std::shared_ptr<kit::gtk::GtkHostWindow>& host, const kit::Point& from, const kit::Point& to,
          std::function<void()> done)
{
    host->touch(kit::TouchPhase::began, from);
    for (int move = 1; move <= dragMoves; ++move) {
        // Dragging from x 0 to x 120 gives moves at 10, 20 and so on up to 120, the last with
        // along = 1.
        const double along = static_cast<double>(move) / dragMoves;
        const kit::Point point{from.x + (to.x - from.x) * along, from.y + (to.y - from.y) * along};
        const bool last = move == dragMoves;
        // All the moves are queued up front; their growing delays, 16 ms up to 192 ms, keep them
        // in order.
        kit::MainQueue::after(dragMoveSeconds * move, [host, point, last, done] {
            host->touch(kit::TouchPhase::moved, point);
            if (!last)
                return;
            host->touch(kit::TouchPhase::ended, point);
            if (done)
                done();
        });
    }
}

}  // namespace gestures
