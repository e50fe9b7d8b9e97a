#include <gtest/gtest.h>

#include <numbers>

#include "platform/script/views/TransformProps.h"

using kit::Point;
using kit::Value;

namespace {

struct Case {
    const char* what;
    const char* transform;
    const char* origin;
    Point from;  // a point about the view's centre
    Point to;
};

}  // namespace

TEST(TransformProps, ReactNativesStepsComposeAsCssDoesAboutTheCentreOrTheOrigin)
{
    // The view is 100 × 40; points are given from its centre.
    const Case cases[] = {
        {"no transform", "null", "null", {3, 4}, {3, 4}},
        {"translations", R"([{"translateX": 10}, {"translateY": -5}])", "null", {0, 0}, {10, -5}},
        {"a translation in percent of the own size", R"([{"translateX": "50%"}, {"translate": [0, "-25%"]}])", "null",
         {0, 0}, {50, -10}},
        {"scale", R"([{"scale": 2}])", "null", {3, 4}, {6, 8}},
        {"scaleX and scaleY", R"([{"scaleX": 2}, {"scaleY": 0.5}])", "null", {3, 4}, {6, 2}},
        {"a quarter turn in degrees", R"([{"rotate": "90deg"}])", "null", {10, 0}, {0, 10}},
        {"rotateZ in radians", R"([{"rotateZ": "3.141592653589793rad"}])", "null", {10, 0}, {-10, 0}},
        {"the last step applies first", R"([{"translateX": 10}, {"scale": 2}])", "null", {1, 0}, {12, 0}},
        {"the other order", R"([{"scale": 2}, {"translateX": 10}])", "null", {1, 0}, {22, 0}},
        {"rotateX seen head on shortens the height", R"([{"perspective": 800}, {"rotateX": "60deg"}])", "null",
         {0, 10}, {0, 5}},
        {"skewX", R"([{"skewX": "45deg"}])", "null", {0, 10}, {10, 10}},
        {"a 4 × 4 matrix", R"([{"matrix": [2,0,0,0, 0,3,0,0, 0,0,1,0, 5,6,0,1]}])", "null", {1, 1}, {7, 9}},
        {"a step that cannot be read is left out", R"([{"rotate": "90grad"}, {"wobble": 3}, {"scale": 2}])", "null",
         {1, 1}, {2, 2}},
        {"a scale about the top left corner", R"([{"scale": 2}])", R"([0, 0, 0])", {-50, -20}, {-50, -20}},
        {"a turn about the right end", R"([{"rotate": "180deg"}])", R"(["100%", "50%", 0])", {50, 0}, {50, 0}},
    };
    for (const Case& c : cases) {
        const kit::Transform t = kit::transformFromProps(Value::parse(c.transform), Value::parse(c.origin), {100, 40}, "RCTView");
        const Point got = t.apply(c.from);
        EXPECT_NEAR(got.x, c.to.x, 1e-9) << c.what;
        EXPECT_NEAR(got.y, c.to.y, 1e-9) << c.what;
    }
}

TEST(TransformProps, OnlyPercentagesAndAnOriginDependOnTheSize)
{
    EXPECT_FALSE(kit::transformDependsOnSize(Value::parse(R"([{"scale": 2}, {"translateX": 4}])"), Value()));
    EXPECT_TRUE(kit::transformDependsOnSize(Value::parse(R"([{"translateX": "10%"}])"), Value()));
    EXPECT_TRUE(kit::transformDependsOnSize(Value::parse(R"([{"translate": [0, "10%"]}])"), Value()));
    EXPECT_TRUE(kit::transformDependsOnSize(Value::parse(R"([{"scale": 2}])"), Value::parse(R"([0, 0, 0])")));
}
