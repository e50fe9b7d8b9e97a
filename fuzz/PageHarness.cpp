#include "fuzz/PageHarness.h"

#include "platform/ui/Screen.h"

namespace fuzz {

PageHarness& PageHarness::shared()
{
    // Never destroyed: pages still alive at exit must not outlive the loop they run on.
    static PageHarness& harness = *new PageHarness;
    return harness;
}

PageHarness::PageHarness()
    : loop_(kit::testing::ManualMainLoop::install())
    , engine_(kit::testing::RecordingWebEngine::install())
    , window_(kit::Window::create(kit::Screen::mainScreen().bounds()))
    , navigation_(kit::NavigationController::create(kit::ViewController::create()))
{
    window_->setRootViewController(navigation_);
    window_->makeKeyAndVisible();
}

void PageHarness::settle()
{
    loop_->runUntilIdle();
    // Longer than any animation, progress timer or toast of the pages.
    loop_->advance(5);
    loop_->runUntilIdle();
}

void PageHarness::reset()
{
    navigation_->dismissViewController(false);
    navigation_->popToRootViewController(false);
    settle();
    engine_->answerPendingEvaluations();
    settle();
    engine_->contents.clear();
}

}  // namespace fuzz
