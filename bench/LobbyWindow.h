#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit::bench {

// The benchmarks' lobby (bench/apps/lobby) shown in a window on the display, one side of the comparison
// with React Native for Web: on Talvenor's React Native host in this process (its script thread, UI
// manager and kit's views, in the presenter's window), or on React Native for Web in the bare WebKitGTK
// window, a program of its own that tells this one what it paints and what its page says. Either is
// driven by the display's own input (XTEST) and read by the same code. Times are seconds of the
// monotonic clock. Main thread.
class LobbyWindow {
public:
    // Up with its first screen drawn, or null with `why` set.
    static std::unique_ptr<LobbyWindow> talvenor(std::string& why);
    // `everyFrame`: the window draws every frame, as a display refreshes (React Native for Web's window
    // cannot be switched once it runs). `query` goes after the page's address.
    static std::unique_ptr<LobbyWindow> reactNativeWeb(bool everyFrame, const std::string& query, std::string& why);
    virtual ~LobbyWindow() = default;

    struct Point {
        int x = 0;
        int y = 0;
    };
    // The centre, on the screen, of the control with this testID; none when there is no such control.
    virtual std::optional<Point> onScreen(const std::string& testID) = 0;
    // One notch of the mouse wheel over the control with this testID, the pointer already there. React
    // Native for Web's window gets it from the display (XTEST). Talvenor's gets it at its window's own
    // entry point for the wheel, as GtkScrollEvents hands it on: GTK 4.8 gives a notch from the
    // display's XTEST device no pointer position, and Talvenor's window drops a scroll without one.
    virtual void turnTheWheel(const std::string& testID, bool down) = 0;
    // Turns the main loop and reads what the window said, for `seconds`.
    virtual void pump(double seconds) = 0;
    // Draws every frame from now on, or only what changed (Talvenor only; React Native for Web's is set
    // when it starts).
    virtual void drawEveryFrame(bool every) = 0;
    // When each frame was painted, in order.
    virtual const std::vector<double>& frames() const = 0;
    // When the app first showed `value` for `what` ("count": the counter, "worked": the work button's
    // runs, "text": the text field's length); none yet.
    virtual std::optional<double> shownAt(const std::string& what, int value) const = 0;
    // From now on, keeps a heartbeat every 5 ms on the thread that draws the app (Talvenor's main
    // thread; React Native for Web's page does so itself with ?stalls in its address).
    virtual void watchMainThread() = 0;
    // The longest the thread that draws the app went without its heartbeat between `from` and `to`, and
    // without drawing a frame (Talvenor: the window's frames; the page: its animation frames). The
    // page reports both for the second before each time it showed the work button's runs.
    virtual double longestStall(double from, double to) const = 0;
    virtual double longestFrameGap(double from, double to) const = 0;

    static double now();
};

// The first frame painted after `time`; none yet.
std::optional<double> firstFrameAfter(const std::vector<double>& frames, double time);
// How many frames were painted after `from` up to `to` inclusive.
int framesBetween(const std::vector<double>& frames, double from, double to);
// The longest interval between frames from the first after `from` up to `to`, counting from `from`.
double longestGap(const std::vector<double>& frames, double from, double to);

}  // namespace kit::bench
