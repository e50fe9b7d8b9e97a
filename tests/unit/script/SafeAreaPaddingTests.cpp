#include <gtest/gtest.h>

#include "platform/script/uimanager/SafeAreaPadding.h"

using namespace kit;

// The room safe-area views keep clear of the notch (top 44) and the home indicator (bottom 34).
TEST(SafeAreaPaddingTest, EachEdgeFollowsItsViewsRule)
{
    const EdgeInsets notched{44, 0, 34, 0};
    const struct {
        const char* view;
        const char* props;
        const char* expected;
    } cases[] = {
        // The core view: the insets alone, whatever its style says.
        {"RCTSafeAreaView", R"({"padding": 10})", R"({"paddingTop": 44, "paddingRight": 0, "paddingBottom": 34, "paddingLeft": 0})"},
        // safe-area-context: additive on every edge when no edges are named.
        {"RNCSafeAreaView", R"({"paddingTop": 6, "paddingHorizontal": 8})",
         R"({"paddingTop": 50, "paddingRight": 8, "paddingBottom": 34, "paddingLeft": 8})"},
        // The edges named: off keeps the style's, maximum takes the larger.
        {"RNCSafeAreaView", R"({"padding": 50, "edges": {"top": "maximum", "bottom": "off", "left": "additive", "right": "off"}})",
         R"({"paddingTop": 50, "paddingRight": 50, "paddingBottom": 50, "paddingLeft": 50})"},
        {"RNCSafeAreaView", R"({"padding": 20, "edges": {"top": "maximum", "bottom": "maximum", "left": "off", "right": "off"}})",
         R"({"paddingTop": 44, "paddingRight": 20, "paddingBottom": 34, "paddingLeft": 20})"},
        // Margin mode spaces the view instead.
        {"RNCSafeAreaView", R"({"mode": "margin", "marginBottom": 4, "edges": {"top": "off", "bottom": "additive", "left": "off", "right": "off"}})",
         R"({"marginTop": 0, "marginRight": 0, "marginBottom": 38, "marginLeft": 0})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeAreaPadding::layoutProps(c.view, Value::parse(c.props), notched), Value::parse(c.expected))
            << c.view << " " << c.props;
    EXPECT_FALSE(SafeAreaPadding::appliesTo("RCTView"));
}
