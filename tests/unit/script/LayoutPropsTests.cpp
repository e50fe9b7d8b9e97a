/*
 * Sets style props on Yoga nodes through applyLayoutProp and checks the frames Yoga computes from
 * them, the defaults that return when a prop is removed, and the log line for a value that cannot
 * be used. The function's result says whether the name is a layout prop, not whether the value was
 * accepted. Layout does all its work in its constructor, so the frames can be read as soon as it
 * exists.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/script/uimanager/LayoutProps.h"
#include "tests/unit/support/LogLines.h"

namespace {

using kit::Value;

struct Frame {
    float x, y, width, height;
    // The comparison is exact, so the cases use sizes that come out as whole numbers.
    bool operator==(const Frame&) const = default;
};

// Lets gtest print both frames when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Frame& frame)
{
    return out << "{" << frame.x << ", " << frame.y << ", " << frame.width << ", " << frame.height << "}";
}

// A 300 x 200 root with two children, each styled from a JSON object of props, laid out left to right
// to right; the frames of the two children.
struct Layout {
    // The recursive free takes the children along, so the constructor can hand them to the root
    // and forget them.
    std::unique_ptr<YGNode, decltype(&YGNodeFreeRecursive)> root{YGNodeNew(), &YGNodeFreeRecursive};

    Layout(const Value& rootProps, const std::vector<Value>& childProps)
    {
        YGNodeStyleSetWidth(root.get(), 300);
        YGNodeStyleSetHeight(root.get(), 200);
        // Applied after the fixed size, so a case may override 300 x 200.
        style(root.get(), rootProps);
        for (const auto& props : childProps) {
            YGNodeRef child = YGNodeNew();
            style(child, props);
            // Inserting at the current count appends, which keeps children in the order of their
            // props.
            YGNodeInsertChild(root.get(), child, YGNodeGetChildCount(root.get()));
        }
        // No outside size is given, so the root's own width and height decide. Left to right is
        // just the starting direction; a "direction" prop on the root overrides it.
        YGNodeCalculateLayout(root.get(), YGUndefined, YGUndefined, YGDirectionLTR);
    }

    static void style(YGNodeRef node, const Value& props)
    {
        for (const auto& [name, value] : props.items())
            EXPECT_TRUE(kit::applyLayoutProp(node, name, value)) << name;
    }

    // The position is relative to the root, and the index must be below the number of children.
    Frame child(std::size_t index) const
    {
        YGNodeConstRef node = YGNodeGetChild(root.get(), index);
        return {YGNodeLayoutGetLeft(node), YGNodeLayoutGetTop(node), YGNodeLayoutGetWidth(node),
                YGNodeLayoutGetHeight(node)};
    }
};

// The frame at an index belongs to the child at the same index.
struct Case {
    const char* what;
    Value rootProps;
    std::vector<Value> childProps;
    std::vector<Frame> frames;
};

TEST(LayoutPropsTest, StylePropsLayOutAsFlexboxDoes)
{
    // Some of the sums: flex 1 and 2 split 300 into 100 and 200. Padding 10 and border 5 put
    // content at 15, so the margins give x 35, y 19 and a width of 300 - 30 - 40 = 230. The
    // absolute child gets x 300 - 10 - 50 = 240 and a height of 200 - 30 - 40 = 130. Two items of
    // 200 and a gap of 10 exceed 300, so the second wraps to y 50 + 20 = 70. In the last case the
    // first child stops at 120 and the second keeps its 10%, 30.
    const std::vector<Case> cases{
        {"a row shares its width by flex", {{"flexDirection", "row"}},
         {{{"flex", 1}}, {{"flex", 2}}}, {{0, 0, 100, 200}, {100, 0, 200, 200}}},
        {"percentages of the parent", {}, {{{"width", "50%"}, {"height", "25%"}}}, {{0, 0, 150, 50}}},
        {"padding, margins and border widths move and shrink",
         {{"padding", 10}, {"borderWidth", 5}},
         {{{"height", 20}, {"marginHorizontal", 20}, {"marginTop", 4}}},
         {{35, 19, 230, 20}}},
        {"insets of an absolute child", {},
         {{{"position", "absolute"}, {"top", 30}, {"right", 10}, {"width", 50}, {"height", "auto"}, {"bottom", 40}}},
         {{240, 30, 50, 130}}},
        {"aspect ratio as a fraction", {{"alignItems", "flex-start"}},
         {{{"width", 160}, {"aspectRatio", "16 / 9"}}}, {{0, 0, 160, 90}}},
        {"centred both ways", {{"justifyContent", "center"}, {"alignItems", "center"}},
         {{{"width", 100}, {"height", 40}}}, {{100, 80, 100, 40}}},
        {"gaps between wrapped rows", {{"flexDirection", "row"}, {"flexWrap", "wrap"}, {"columnGap", 10}, {"rowGap", 20}},
         {{{"width", 200}, {"height", 50}}, {{"width", 200}, {"height", 50}}}, {{0, 0, 200, 50}, {0, 70, 200, 50}}},
        {"margin auto pushes to the end", {{"flexDirection", "row"}},
         {{{"width", 50}, {"marginLeft", "auto"}}}, {{250, 0, 50, 200}}},
        {"start and end follow the writing direction", {{"direction", "rtl"}, {"flexDirection", "row"}},
         {{{"width", 50}, {"marginStart", 10}}}, {{240, 0, 50, 200}}},
        {"display none takes no room", {{"flexDirection", "row"}},
         {{{"width", 50}, {"display", "none"}}, {{"width", 50}}}, {{0, 0, 0, 0}, {0, 0, 50, 200}}},
        {"limits hold flex back", {{"flexDirection", "row"}},
         {{{"flexGrow", 1}, {"maxWidth", 120}, {"minHeight", 10}}, {{"flexBasis", "10%"}}},
         {{0, 0, 120, 200}, {120, 0, 30, 200}}},
    };
    for (const auto& c : cases) {
        const Layout layout(c.rootProps, c.childProps);
        for (std::size_t i = 0; i < c.frames.size(); ++i)
            EXPECT_EQ(layout.child(i), c.frames[i]) << c.what << ", child " << i;
    }
}

// A null value stands for a removed prop. Each prop is set first, so the checks see a real reset
// and not a node that was never touched.
TEST(LayoutPropsTest, ARemovedPropGoesBackToWhatANewNodeHas)
{
    std::unique_ptr<YGNode, decltype(&YGNodeFree)> node{YGNodeNew(), &YGNodeFree};
    kit::applyLayoutProp(node.get(), "width", 100);
    kit::applyLayoutProp(node.get(), "flexDirection", "row");
    kit::applyLayoutProp(node.get(), "marginTop", 8);
    kit::applyLayoutProp(node.get(), "width", nullptr);
    kit::applyLayoutProp(node.get(), "flexDirection", nullptr);
    kit::applyLayoutProp(node.get(), "marginTop", nullptr);
    // The unit is compared because Yoga's undefined value is NaN, which does not equal even
    // itself.
    EXPECT_EQ(YGNodeStyleGetWidth(node.get()).unit, YGUnitUndefined);
    EXPECT_EQ(YGNodeStyleGetFlexDirection(node.get()), YGFlexDirectionColumn);
    EXPECT_EQ(YGNodeStyleGetMargin(node.get(), YGEdgeTop).unit, YGUnitUndefined);
}

// Each value has the wrong form for its prop: an unknown word, "auto" where it has no meaning, a
// string or boolean for a number, a division by zero, or 500 digits, too many for a float. The
// name is still known, so the result is true.
TEST(LayoutPropsTest, AValueAPropCannotTakeIsSaidOnceAndTheDefaultHolds)
{
    std::unique_ptr<YGNode, decltype(&YGNodeFree)> node{YGNodeNew(), &YGNodeFree};
    const struct {
        const char* name;
        Value value;
    } bad[]{{"width", "wide"}, {"minWidth", "auto"}, {"padding", "auto"}, {"flexDirection", "sideways"},
            {"flexGrow", "1"}, {"aspectRatio", "1/0"}, {"gap", true}, {"height", std::string(500, '9') + "%"}};
    for (const auto& c : bad) {
        // A new log for each case, so the count of 1 covers this value alone.
        kit::testing::LogLines log;
        EXPECT_TRUE(kit::applyLayoutProp(node.get(), c.name, c.value)) << c.name;
        EXPECT_EQ(log.count(std::string("layout: ") + c.name + " cannot be"), 1u) << c.name;
    }
    // All the cases share one node, so this also shows that no later value disturbed the defaults.
    EXPECT_EQ(YGNodeStyleGetWidth(node.get()).unit, YGUnitUndefined);
    EXPECT_EQ(YGNodeStyleGetFlexDirection(node.get()), YGFlexDirectionColumn);

    // Not a layout prop: the view's own, untouched here.
    EXPECT_FALSE(kit::applyLayoutProp(node.get(), "backgroundColor", "red"));
    EXPECT_FALSE(kit::applyLayoutProp(node.get(), "opacity", 0.5));
}

}  // namespace
