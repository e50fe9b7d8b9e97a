#pragma once

#include <cstdint>
#include <memory>

#include "platform/foundation/Value.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Window.h"

// The application delegate: owns the one window and the orientation lock every page obeys.
// Main thread only.
class AppDelegate : public kit::ApplicationDelegate, public std::enable_shared_from_this<AppDelegate> {
public:
    static std::shared_ptr<AppDelegate> create();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    const std::shared_ptr<kit::Window>& window() const { return window_; }
    void setWindow(std::shared_ptr<kit::Window> window) { window_ = std::move(window); }
    // 1 locks the interface to landscape right; any other value to portrait.
    std::int64_t blockRotation() const { return blockRotation_; }
    void setBlockRotation(std::int64_t lock) { blockRotation_ = lock; }
    const kit::Value& launchOptions() const { return launchOptions_; }

    unsigned long supportedInterfaceOrientationsForWindow(kit::Application& application,
                                                          const std::shared_ptr<kit::Window>& window) override;

protected:
    AppDelegate() = default;

private:
    std::shared_ptr<kit::Window> window_;
    std::int64_t blockRotation_ = 0;
    kit::Value launchOptions_ = kit::Value::object();
};
