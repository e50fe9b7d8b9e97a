#pragma once

#include <functional>

namespace kit {

// The launch screen, held over the key window from launch until the script layer has drawn its first
// screen and hides it (NativeModules.SplashScreen.hide()). Process-wide; show() belongs to the main
// thread, hide() and isShowing() to any thread.
class SplashScreen {
public:
    // Main thread. Puts the "lauchScreen" picture over the key window and keeps the main loop
    // running until hide() is called; then takes the picture away and returns. Without a key
    // window, or when called again while already showing, it logs and returns at once.
    static void show();
    // Any thread. Lets show() return; a hide() before show() makes the next show() return at once.
    static void hide();
    static bool isShowing();
    // Drops a hide() that no show() has answered yet. For tests, which share one process: a bundle
    // stopped by an error in one test takes down a launch screen that never went up.
    static void forgetPendingHideForTesting();
    // Main thread. Calls `done` on the main thread once launching's launch screen has come down (or
    // show() found nothing to show it on), right after the picture is taken away; at once when that
    // has already happened.
    static void whenGone(std::function<void()> done);

    // Told true when the picture goes up and false when it comes down, on the main thread. An empty
    // observer stops observing.
    using Observer = std::function<void(bool shown)>;
    static void setObserver(Observer observer);
};

}  // namespace kit
