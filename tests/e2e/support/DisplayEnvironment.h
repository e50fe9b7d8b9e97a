#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace kit::testing {

// An Xvfb server of the test program's own, on a display number Xvfb picks itself (-displayfd), for
// machines without a display. Stopped when destroyed, and by the kernel if the program dies first.
class XvfbServer {
public:
    // Empty, with `error` set, when Xvfb cannot be started.
    static std::unique_ptr<XvfbServer> start(std::string& error);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N"
    const std::string& display() const { return display_; }

private:
    XvfbServer(int pid, std::string display) : pid_(pid), display_(std::move(display)) {}

    int pid_;
    std::string display_;
};

// The end-to-end tests' surroundings, set up once per test program: Talvenor's directories (and the
// desktop's application lists) under a fresh temporary home, quiet accessibility, no session bus
// (SessionBus.h), and a display (Xvfb when DISPLAY and WAYLAND_DISPLAY are both unset). At the end it
// takes down the web engine while the display is still there, then stops Xvfb.
class DisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

    // The temporary home's folders; set once SetUp has run.
    static const std::filesystem::path& root();

private:
    std::unique_ptr<XvfbServer> xvfb_;
};

}  // namespace kit::testing
