#pragma once

#include <memory>

#include "platform/testing/ManualMainLoop.h"
#include "platform/testing/RecordingWebEngine.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace fuzz {

// Where fuzzers open pages: a key window whose root is a navigation stack, on the manual main loop and
// the recording web engine, as the unit tests have it. No app delegate, so nothing reaches the session
// bus, and no opener, so no other app is ever started. One per process, made on first use.
class PageHarness {
public:
    static PageHarness& shared();

    kit::testing::ManualMainLoop& loop() { return *loop_; }
    kit::testing::RecordingWebEngine& engine() { return *engine_; }
    kit::NavigationController& navigation() { return *navigation_; }

    // Runs the main queue and lets every timer and animation started so far run out.
    void settle();
    // Back to the empty stack with nothing presented, so no input leaves anything for the next one.
    void reset();

private:
    PageHarness();

    std::shared_ptr<kit::testing::ManualMainLoop> loop_;
    std::shared_ptr<kit::testing::RecordingWebEngine> engine_;
    std::shared_ptr<kit::Window> window_;
    std::shared_ptr<kit::NavigationController> navigation_;
};

}  // namespace fuzz
