#include <gtest/gtest.h>

#include "demo/DemoMembers.h"

TEST(DemoMembers, TheDemoMemberSignsInAndItsTokenOpensItsProfileAndNothingElseDoes)
{
    DemoMembers members;
    static const struct {
        const char* body;
        int status;
    } refused[] = {
        {R"({"account": "demo", "password": "wrong"})", 401},
        {R"({"account": "nobody", "password": "talvenor888"})", 401},
        {R"({"account": "demo"})", 400},
        {R"({"account": 7, "password": "talvenor888"})", 400},
        {"account=demo&password=talvenor888", 400},
        {"", 400},
    };
    for (const auto& c : refused) {
        const auto answer = members.login(c.body);
        EXPECT_EQ(answer.status, c.status) << c.body;
        EXPECT_TRUE(answer.body["message"].is_string()) << c.body;
    }

    const auto signedIn = members.login(R"({"account": "demo", "password": "talvenor888"})");
    ASSERT_EQ(signedIn.status, 200);
    const std::string token = signedIn.body["token"];
    EXPECT_EQ(signedIn.body["nickname"], "demo 会员");
    EXPECT_EQ(members.profile("Bearer " + token).status, 200);
    EXPECT_EQ(members.profile("Bearer " + token + "x").status, 401);
    EXPECT_EQ(members.profile(token).status, 401);
    EXPECT_EQ(members.profile("").status, 401);
}
