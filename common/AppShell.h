#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kit {
class Window;
}

// What the pages and the script layer's commands need of the app that hosts them: its key window, the
// orientation lock every page obeys, and push registration. The application's delegate implements it.
// Main thread.
class AppShell {
public:
    virtual ~AppShell() = default;

    virtual const std::shared_ptr<kit::Window>& window() const = 0;
    // 1 locks the interface to landscape right; any other value to portrait.
    virtual std::int64_t blockRotation() const = 0;
    virtual void setBlockRotation(std::int64_t lock) = 0;
    // Registers with the push service under the station's key.
    virtual void registerJPushWithAppKey(const std::string& appKey) = 0;
};

// The application's delegate as the app shell, taken once it is there and kept for the run; none (with
// one log line) while the application has no delegate that is one.
std::shared_ptr<AppShell> appShell();
