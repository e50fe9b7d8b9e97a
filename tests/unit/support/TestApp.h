#pragma once

#include <memory>

#include "app/AppDelegate.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

// The app's delegate for tests: one per test process (the app takes its delegate once and keeps it),
// with a fresh key window and a portrait lock for each test.
struct TestApp {
    static std::shared_ptr<AppDelegate> delegate()
    {
        static const std::shared_ptr<AppDelegate> shared = AppDelegate::create();
        kit::Application::shared().setDelegate(shared);
        return shared;
    }

    static std::shared_ptr<kit::Window> freshWindow()
    {
        auto app = delegate();
        auto window = kit::Window::create(kit::Screen::mainScreen().bounds());
        app->setWindow(window);
        app->setBlockRotation(2);
        window->makeKeyAndVisible();
        return window;
    }
};
