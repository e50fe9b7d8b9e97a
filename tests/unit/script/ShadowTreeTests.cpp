#include <gtest/gtest.h>

#include <vector>

#include "platform/script/uimanager/ShadowTree.h"
#include "tests/unit/support/LogLines.h"

namespace {

using kit::ShadowTree;
using kit::Value;
using Frame = ShadowTree::Frame;

constexpr int root = 1;

// The tags and frames a layout reported.
std::vector<std::pair<int, Frame>> changes(ShadowTree& tree)
{
    // Collecting the changes runs a layout, which uses them up: a second call with nothing altered
    // in between comes back empty.
    std::vector<std::pair<int, Frame>> reported;
    for (const auto& laidOut : tree.layout(root))
        reported.emplace_back(laidOut.tag, laidOut.frame);
    return reported;
}

// A 300 x 600 root holding views 2, 3 and 4, each 100 high, and view 5 inside view 3.
struct ShadowTreeTest : ::testing::Test {
    ShadowTree tree;

    void SetUp() override
    {
        tree.setRoot(root, 300, 600);
        // No width is given, so these views take the root's 300. Creating a view does not place
        // it; that happens through setChildren below.
        for (int tag : {2, 3, 4})
            ASSERT_TRUE(tree.createView(tag, "RCTView", root, {{"height", 100}}));
        ASSERT_TRUE(tree.createView(5, "RCTView", root, {{"width", 50}, {"height", 20}, {"margin", 10}}));
        ASSERT_TRUE(tree.setChildren(root, {2, 3, 4}));
        ASSERT_TRUE(tree.setChildren(3, {5}));
    }
};

TEST_F(ShadowTreeTest, ALayoutReportsEachViewOnceAndThenOnlyWhatMoved)
{
    // A parent comes before its children and siblings keep their order, so 5 stands between 3 and
    // 4. Its margin of 10 puts it at 10, 10 inside view 3.
    EXPECT_EQ(changes(tree), (std::vector<std::pair<int, Frame>>{{2, {0, 0, 300, 100}},
                                                                 {3, {0, 100, 300, 100}},
                                                                 {5, {10, 10, 50, 20}},
                                                                 {4, {0, 200, 300, 100}}}));
    EXPECT_TRUE(changes(tree).empty());

    // A taller first view moves those after it; the child of a moved view keeps its frame in it.
    ASSERT_TRUE(tree.updateView(2, {{"height", 150}, {"backgroundColor", "red"}}));
    EXPECT_EQ(changes(tree), (std::vector<std::pair<int, Frame>>{{2, {0, 0, 300, 150}},
                                                                 {3, {0, 150, 300, 100}},
                                                                 {4, {0, 250, 300, 100}}}));
    // A new root size reaches every width.
    tree.setRoot(root, 200, 600);
    // The three are 2, 3 and 4, now 200 wide. View 5 has a width of its own and keeps its frame.
    EXPECT_EQ(changes(tree).size(), 3u);
}

TEST_F(ShadowTreeTest, ManageChildrenMovesAddsAndRemovesAsTheRendererAsks)
{
    ASSERT_TRUE(tree.createView(6, "RCTView", root, {{"height", 10}}));
    // [2, 3, 4]: 4 moves to the front, 6 is added at index 2, 2 goes with nothing under it.
    ASSERT_TRUE(tree.manageChildren(root, {2}, {0}, {6}, {2}, {0}));
    // Source and removal indices count in the old list, target indices in the new one. So 4 lands
    // at 0 and 6 at 2, and 3, which is left over, fills the gap at 1.
    EXPECT_EQ(tree.childrenOf(root), (std::vector<int>{4, 3, 6}));
    EXPECT_FALSE(tree.contains(2));

    // Removing 3 takes 5 inside it too.
    ASSERT_TRUE(tree.manageChildren(root, {}, {}, {}, {}, {1}));
    EXPECT_EQ(tree.childrenOf(root), (std::vector<int>{4, 6}));
    EXPECT_FALSE(tree.contains(3));
    EXPECT_FALSE(tree.contains(5));
    EXPECT_EQ(changes(tree), (std::vector<std::pair<int, Frame>>{{4, {0, 0, 300, 100}}, {6, {0, 100, 300, 10}}}));
}

TEST_F(ShadowTreeTest, ACommandThatCannotBeFollowedChangesNothingAndIsSaid)
{
    // View 6 exists but has no place, so the cases that add it are refused for their indices and
    // not for an unknown tag.
    ASSERT_TRUE(tree.createView(6, "RCTView", root, {}));
    // The root has three children, so valid old indices are 0 to 2. Adding one view makes four
    // places, 0 to 3, which is why target 4 is refused.
    const struct {
        const char* what;
        std::vector<int> moveFrom, moveTo, addTags, addAt, removeAt;
    } cases[]{
        {"an index past the children", {3}, {0}, {}, {}, {}},
        {"a removal past the children", {}, {}, {}, {}, {7}},
        {"the same child twice", {0}, {1}, {}, {}, {0}},
        {"lists that do not pair", {0}, {}, {}, {}, {}},
        {"an unknown view", {}, {}, {99}, {0}, {}},
        {"a view that has a place", {}, {}, {5}, {0}, {}},
        {"an index past the new children", {}, {}, {6}, {4}, {}},
        {"two views at one index", {0}, {1}, {6}, {1}, {}},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so the count of one belongs to this command alone.
        kit::testing::LogLines log;
        EXPECT_FALSE(tree.manageChildren(root, c.moveFrom, c.moveTo, c.addTags, c.addAt, c.removeAt)) << c.what;
        EXPECT_EQ(log.count("UIManager.manageChildren"), 1u) << c.what;
        EXPECT_EQ(tree.childrenOf(root), (std::vector<int>{2, 3, 4})) << c.what;
        EXPECT_TRUE(tree.contains(2) && tree.contains(5)) << c.what;
    }
    kit::testing::LogLines log;
    // Refused in turn because 42 does not exist, 3 is already in use, and 5 already has a place
    // inside view 3. Each refusal logs one line, which makes three.
    EXPECT_FALSE(tree.updateView(42, {{"height", 1}}));
    EXPECT_FALSE(tree.createView(3, "RCTView", root, {}));
    EXPECT_FALSE(tree.setChildren(root, {5}));
    EXPECT_EQ(log.count("UIManager."), 3u);
}

// Modal.js's host, absolute in the page, holds the content; the content fills the window whatever the
// page's size, and follows the window when it turns.
TEST_F(ShadowTreeTest, AModalsContentIsARootOfItsOwnAtTheWindowsSize)
{
    changes(tree);
    tree.setWindowSize(320, 480);
    ASSERT_TRUE(tree.createView(10, "RCTModalHostView", root, {{"position", "absolute"}}));
    ASSERT_TRUE(tree.createView(11, "RCTView", root, {{"flex", 1}, {"left", 0}, {"top", 0}}));
    ASSERT_TRUE(tree.createView(12, "RCTView", root, {{"marginTop", 100}, {"height", 40}}));
    ASSERT_TRUE(tree.setChildren(11, {12}) && tree.setChildren(10, {11}));
    ASSERT_TRUE(tree.manageChildren(3, {}, {}, {10}, {0}, {}));
    EXPECT_EQ(changes(tree), (std::vector<std::pair<int, Frame>>{{10, {0, 0, 0, 0}},
                                                                 {11, {0, 0, 320, 480}},
                                                                 {12, {0, 100, 320, 40}}}))
        << "the host takes no room in its parent (its sibling stays); its content is the window's size";
    EXPECT_EQ(tree.nativeChildrenOf(10), std::vector<int>{11});
    EXPECT_EQ(tree.frameInRoot(12), (Frame{0, 100, 320, 40})) << "in the window, not under the page's views";

    tree.setWindowSize(480, 320);
    EXPECT_EQ(changes(tree), (std::vector<std::pair<int, Frame>>{{11, {0, 0, 480, 320}}, {12, {0, 100, 480, 40}}}));
    // A content sized by its own style keeps it.
    ASSERT_TRUE(tree.updateView(11, {{"width", 200}, {"height", 300}}));
    EXPECT_EQ(changes(tree), (std::vector<std::pair<int, Frame>>{{11, {0, 0, 200, 300}}, {12, {0, 100, 200, 40}}}));
}

TEST_F(ShadowTreeTest, RemovingTheRootTakesEveryViewUnderIt)
{
    tree.removeRoot(root);
    for (int tag : {root, 2, 3, 4, 5})
        EXPECT_FALSE(tree.contains(tag)) << tag;
    // Laying out a root that is gone gives an empty result.
    EXPECT_TRUE(tree.layout(root).empty());
}

}  // namespace

// React Native's own screen for new apps puts its scroll view in a view without a size of its own; on
// phones that view gets its parent's room (Yoga's kept errata), so the list scrolls instead of growing.
TEST(ShadowTreeLayoutTest, AViewWithoutASizeOfItsOwnGivesItsScrollViewItsParentsRoom)
{
    ShadowTree tree;
    tree.setRoot(root, 375, 812);
    ASSERT_TRUE(tree.createView(2, "RCTView", root, {{"flex", 1}}));
    ASSERT_TRUE(tree.createView(3, "RCTView", root, {{"paddingTop", 44}}));
    ASSERT_TRUE(tree.createView(4, "RCTScrollView", root,
                                {{"flexGrow", 1}, {"flexShrink", 1}, {"overflow", "scroll"}, {"paddingBottom", 34}}));
    ASSERT_TRUE(tree.createView(5, "RCTScrollContentView", root, Value::object()));
    ASSERT_TRUE(tree.createView(6, "RCTView", root, {{"height", 1727}}));
    ASSERT_TRUE(tree.setChildren(5, {6}) && tree.setChildren(4, {5}) && tree.setChildren(3, {4}) && tree.setChildren(2, {3})
                && tree.setChildren(root, {2}));
    tree.layout(root);
    EXPECT_EQ(tree.frame(3), (Frame{0, 0, 375, 812}));
    EXPECT_EQ(tree.frame(4), (Frame{0, 44, 375, 768}));
    EXPECT_EQ(tree.frame(5), (Frame{0, 0, 375, 1727})) << "the content keeps its height";
}

// A switch is the phone's size where its style gives none, as Switch.js sends it (alignSelf flex-start);
// a size in the style wins, and children given to it are not laid out.
TEST(ShadowTreeLayoutTest, ASwitchTakesItsOwnSizeUnlessTheStyleGivesOne)
{
    ShadowTree tree;
    tree.setRoot(root, 375, 812);
    ASSERT_TRUE(tree.createView(2, "RCTSwitch", root, {{"alignSelf", "flex-start"}}));
    ASSERT_TRUE(tree.createView(3, "RCTSwitch", root, {{"alignSelf", "flex-start"}, {"width", 80}}));
    ASSERT_TRUE(tree.createView(4, "RCTSwitch", root, {{"height", 40}}));
    ASSERT_TRUE(tree.createView(5, "RCTView", root, {{"height", 10}}));
    ASSERT_TRUE(tree.setChildren(root, {2, 3, 4}));
    kit::testing::LogLines log;
    ASSERT_TRUE(tree.setChildren(4, {5}));
    EXPECT_TRUE(log.any("takes no children"));
    tree.layout(root);
    EXPECT_EQ(tree.frame(2), (Frame{0, 0, 51, 31}));
    EXPECT_EQ(tree.frame(3), (Frame{0, 31, 80, 31}));
    EXPECT_EQ(tree.frame(4), (Frame{0, 62, 375, 40})) << "stretched across, as any view without alignSelf";
}

TEST(ShadowTreeTextInputTest, ATextInputIsOneLineHighAndATextAreaGrowsWithWhatIsTypedIntoIt)
{
    ShadowTree tree;
    tree.setRoot(root, 200, 600);
    ASSERT_TRUE(tree.createView(2, "RCTSinglelineTextInputView", root, {{"fontSize", 16}, {"placeholder", "账号"}}));
    ASSERT_TRUE(tree.createView(3, "RCTMultilineTextInputView", root, {{"fontSize", 16}}));
    ASSERT_TRUE(tree.setChildren(root, {2, 3}));
    tree.layout(root);
    const double line = tree.frame(2)->height;
    EXPECT_GT(line, 16);
    EXPECT_LT(line, 32);
    EXPECT_EQ(tree.frame(3)->height, line) << "an empty text area still has a line for its caret";

    EXPECT_TRUE(tree.setLocalText(3, "第一行\n第二行\n第三行"));
    tree.layout(root);
    EXPECT_GT(tree.frame(3)->height, 2.5 * line);
    EXPECT_TRUE(tree.setLocalText(2, "a\nb"));
    tree.layout(root);
    EXPECT_EQ(tree.frame(2)->height, line) << "a single line stays one line";
    EXPECT_FALSE(tree.setLocalText(root, "x"));
}
