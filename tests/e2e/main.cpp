#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gtk/InstallGtkWebEngine.h"
#include "platform/render/CairoGraphicsBackend.h"
#include "tests/e2e/support/DisplayEnvironment.h"

namespace {

// Run as a child by the no-display test: tries to install the engine without any display and prints
// what it was told.
int probeWithoutDisplay()
{
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    const auto installed = kit::gtk::installGtkWebEngine();
    std::printf("%s\n", installed ? "installed" : installed.error().c_str());
    return installed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--probe-without-display") == 0)
        return probeWithoutDisplay();
    // The tests draw and measure text as the program does.
    kit::CairoGraphicsBackend::install();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new kit::testing::DisplayEnvironment());
    return RUN_ALL_TESTS();
}
