#include <gtest/gtest.h>

#include "platform/script/views/ReactView.h"
#include "platform/script/views/ViewManager.h"
#include "tests/unit/support/LogLines.h"

using namespace kit;

// RCTInputAccessoryView has no keyboard to sit on: its views stay hidden, whatever their props, and the
// app says so once.
TEST(ReactInputAccessoryView, ItsViewsStayHiddenAndTheAppSaysWhyOnce)
{
    kit::testing::LogLines log;
    auto manager = ViewManager::forName("RCTInputAccessoryView");
    for (int tag : {4, 6}) {
        auto view = manager->createView(tag, {});
        ASSERT_TRUE(view);
        manager->setProps(*view, {{"backgroundColor", 0xffff0000u}, {"display", "flex"}});
        EXPECT_TRUE(view->isHidden());
        EXPECT_EQ(dynamic_cast<ReactView&>(*view).viewName(), "RCTInputAccessoryView");
    }
    EXPECT_EQ(log.count("no on-screen keyboard"), 1u);
    EXPECT_EQ(log.count(log::Level::warn), 0u) << "a view the app knows, not a stand-in";
}
