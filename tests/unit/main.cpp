#include <gtest/gtest.h>

#include "platform/render/CairoGraphicsBackend.h"

int main(int argc, char** argv)
{
    // Views draw and measure text as in the program; a death test's child comes through here too.
    kit::CairoGraphicsBackend::install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
