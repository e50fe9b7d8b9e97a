#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/testing/ManualMainLoop.h"
#include "platform/testing/RecordingWebEngine.h"
#include "platform/ui/NavigationController.h"
#include "tests/unit/support/TestApp.h"

// Where the unit tests open game pages: the manual main loop, the recording web engine, and a fresh key
// window whose root is a navigation stack. Fixtures with more to set up or reset extend SetUp and
// TearDown, resetting their own state before this one's.
class GamePageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop = kit::testing::ManualMainLoop::install();
        engine = kit::testing::RecordingWebEngine::install();
        window = TestApp::freshWindow();
        navigation = kit::NavigationController::create(kit::ViewController::create());
        window->setRootViewController(navigation);
    }
    void TearDown() override
    {
        engine->answerPendingEvaluations();
        kit::Application::shared().setDelegate({});
        kit::WebEngine::install(nullptr);
        kit::testing::ManualMainLoop::uninstall();
    }

    // The newest web view's content.
    kit::testing::RecordingWebContent& web() const { return *engine->contents.back(); }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    std::shared_ptr<kit::testing::RecordingWebEngine> engine;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::NavigationController> navigation;
};
