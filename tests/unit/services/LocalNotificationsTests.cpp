/*
 * Schedules notifications on a centre and moves a hand-driven main loop forward, so that due times
 * are exact and no test has to sleep. The fixture puts the loop in place, creates the centre and
 * records each delivery as "identifier:title". The tests then compare that record with what is
 * still pending, and where nothing may be left behind they also count the loop's timers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/services/LocalNotifications.h"
#include "platform/testing/ManualMainLoop.h"

using kit::LocalNotification;
using kit::LocalNotifications;

namespace {

class LocalNotificationsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loop goes in before the centre is created, so the centre's timers land on the loop
        // the tests advance and count.
        loop = kit::testing::ManualMainLoop::install();
        centre = LocalNotifications::create();
        centre->setObserver([this](const LocalNotification& n) { delivered.push_back(n.identifier + ":" + n.title); });
    }
    void TearDown() override { kit::testing::ManualMainLoop::uninstall(); }

    // Keeps the order pending() gives, because the first test checks it.
    std::vector<std::string> pendingIdentifiers() const
    {
        std::vector<std::string> identifiers;
        for (const auto& n : centre->pending())
            identifiers.push_back(n.identifier);
        return identifiers;
    }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    std::shared_ptr<LocalNotifications> centre;
    std::vector<std::string> delivered;
};

}  // namespace

TEST_F(LocalNotificationsFixture, NotificationsReachTheObserverWhenDueAndLeavePending)
{
    ASSERT_TRUE(centre->schedule({"draw", "Lottery draw", "Starts soon", {}}, 10));
    ASSERT_TRUE(centre->schedule({"match", "Kick-off", "Your match starts", {}}, 5));
    // The later call comes first: the list runs by due time, 5 before 10, not by order of
    // scheduling.
    EXPECT_EQ(pendingIdentifiers(), (std::vector<std::string>{"match", "draw"}));

    loop->advance(5);
    EXPECT_EQ(delivered, (std::vector<std::string>{"match:Kick-off"}));
    EXPECT_EQ(pendingIdentifiers(), (std::vector<std::string>{"draw"}));
    // The clock now stands at 5 + 5 = 10, when the second one falls due.
    loop->advance(5);
    EXPECT_EQ(delivered, (std::vector<std::string>{"match:Kick-off", "draw:Lottery draw"}));
    EXPECT_TRUE(centre->pending().empty());
}

TEST_F(LocalNotificationsFixture, CancelAllDropsEveryPendingNotification)
{
    centre->schedule({"a", "A", "", {}}, 1);
    centre->schedule({"b", "B", "", {}}, 60);
    centre->cancelAll();
    EXPECT_TRUE(centre->pending().empty());
    // An empty list is not enough: a timer left behind could still fire. Advancing by 120 then
    // passes both due times, 1 and 60.
    EXPECT_EQ(loop->pendingTimers(), 0u);
    loop->advance(120);
    EXPECT_TRUE(delivered.empty());
}

TEST_F(LocalNotificationsFixture, TheSameIdentifierReplacesTheEarlierNotification)
{
    centre->schedule({"bonus", "old", "", {}}, 5);
    centre->schedule({"bonus", "new", "", {}}, 8);
    ASSERT_EQ(centre->pending().size(), 1u);
    // At 5 the replaced notification would have been due, so silence here shows its timer went
    // with it. Three more seconds reach 8, the new due time.
    loop->advance(5);
    EXPECT_TRUE(delivered.empty());
    loop->advance(3);
    EXPECT_EQ(delivered, (std::vector<std::string>{"bonus:new"}));
}

TEST_F(LocalNotificationsFixture, BadRequestsAreRefusedAndNothingIsScheduled)
{
    // NaN compares false with everything, so a plain test for a negative delay would let it
    // through, and infinity is positive but never comes due.
    const struct {
        const char* identifier;
        double seconds;
    } cases[] = {
        {"", 5},
        {"x", -1},
        {"x", std::nan("")},
        {"x", std::numeric_limits<double>::infinity()},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(centre->schedule({c.identifier, "t", "b", {}}, c.seconds)) << c.identifier << " " << c.seconds;
    EXPECT_TRUE(centre->pending().empty());
    EXPECT_EQ(loop->pendingTimers(), 0u);
}
