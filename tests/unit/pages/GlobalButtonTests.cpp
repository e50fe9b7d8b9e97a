/*
 * Drives the floating game and lottery buttons with simulated touches and a main loop advanced by
 * hand. A created button puts itself in the application's window; a drag snaps it to one side, and
 * a tap hides it and shows a mark layer with a panel of home, refresh and self buttons. Home and
 * refresh report to the delegate, and each of the three closes the panel. On snapping and closing,
 * frames take their final values at once while the drawn position and the removal of views wait
 * for the animation, so tests look both before and after advancing the loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pages/LKGameGlobalButton.h"
#include "pages/LKLotteryGlobalButton.h"
#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"
#include "tests/unit/support/TestApp.h"

namespace {

// The containers pass their view's frame as the area. Its height differs from the 375 × 812 window's
// on purpose, so the bottom limit shows which of the two is used.
constexpr kit::Rect area{0, 0, 375, 667};

// One list takes both calls, so a test sees their order and number as well as which was made.
struct RecordingDelegate final : GlobalButtonDelegate {
    std::vector<std::string> calls;
    void goBackHome() override { calls.push_back("goBackHome"); }
    void reload() override { calls.push_back("reload"); }
};

// No time passes here, which lets a test look at the state before an animation ends; callers
// advance the loop themselves.
void tap(kit::Window& window, const kit::Point& point)
{
    window.sendTouch(kit::TouchPhase::began, point);
    window.sendTouch(kit::TouchPhase::ended, point);
}

// A finger put down at `from` that moves to `to` in a few steps and lifts there.
void drag(kit::Window& window, const kit::Point& from, const kit::Point& to)
{
    window.sendTouch(kit::TouchPhase::began, from);
    // The steps are fractions of the whole way and the last is 1.0, so the finger is already at
    // `to` when it lifts and the lift adds no movement.
    for (double step : {0.25, 0.5, 0.75, 1.0})
        window.sendTouch(kit::TouchPhase::moved, {from.x + (to.x - from.x) * step, from.y + (to.y - from.y) * step});
    window.sendTouch(kit::TouchPhase::ended, to);
}

// Drags the button by its middle so that its origin ends at `origin`.
void dragTo(kit::Window& window, const GlobalButton& button, const kit::Point& origin)
{
    // Read before the drag, since the frame changes while the finger moves. With the button at
    // (315, 300), an origin of (200, 300) takes the finger from (340, 325) to (225, 325).
    const kit::Point middle = button.frame().center();
    drag(window, middle, {middle.x + origin.x - button.x(), middle.y + origin.y - button.y()});
}

// Converts the view's own bounds to window coordinates (null target), so it also works for a sub
// button, whose frame is relative to the panel.
kit::Rect inWindow(const kit::View& view)
{
    return view.convertRectTo(view.bounds(), nullptr);
}

kit::Point middleInWindow(const kit::View& view)
{
    return inWindow(view).center();
}

// A missing image becomes a readable mismatch instead of a null dereference.
std::string nameOf(const kit::ImagePtr& image)
{
    return image ? image->name() : "(no image)";
}

bool contains(const std::vector<kit::ViewPtr>& views, const kit::ViewPtr& view)
{
    return std::find(views.begin(), views.end(), view) != views.end();
}

class GlobalButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop = kit::testing::ManualMainLoop::install();
        kit::Device::useProfile("notched");
        window = TestApp::freshWindow();
    }
    void TearDown() override
    {
        // The app's portrait lock must not outlive these tests: later ones turn the interface.
        kit::Application::shared().setDelegate({});
        kit::testing::ManualMainLoop::uninstall();
    }

    // x is 335, nearer the right side, so the button lands at x 315 and is 50 points square
    // whatever size is given here. Creation already adds it to the window.
    std::shared_ptr<LKGameGlobalButton> gameButton(double y)
    {
        auto button = LKGameGlobalButton::create({area.width() - 40, y, 20, 20}, area);
        button->setDelegate(delegate);
        return button;
    }

    // The button must be closed beforehand, because an open one is hidden and cannot be tapped.
    // The 0.3 seconds let the unfolding end.
    void open(const GlobalButton& button)
    {
        tap(*window, button.frame().center());
        loop->advance(0.3);
    }

    // Stays true during the closing animation as well: the button is still selected and hidden,
    // and both views are still in the window.
    bool isOpen(const GlobalButton& button) const
    {
        return button.hasSelected() && button.isHidden() && contains(window->subviews(), button.markView())
            && contains(window->subviews(), button.subButtonsView());
    }

    // Not simply the opposite of isOpen: each demands all four of its conditions, so a
    // half-finished state fails both.
    bool isClosed(const GlobalButton& button) const
    {
        return !button.hasSelected() && !button.isHidden() && !button.markView()->superview()
            && !button.subButtonsView()->superview();
    }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    std::shared_ptr<kit::Window> window;
    // The fixture holds the only lasting reference; buttons do not keep their delegate alive, so
    // resetting this makes it go away.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

}  // namespace

TEST_F(GlobalButtonTest, CreationPutsA50PointButtonInTheWindowOnTheSideTheFrameXPicks)
{
    static const struct {
        double frameX;
        double x;
    } cases[] = {
        {335, 315},   // 375 − 335 < 335: right edge, 375 − 60
        {100, 10},    // left edge
        {187.5, 10},  // exactly half the width: left
        {374, 315},
    };
    for (const auto& c : cases) {
        // Of the frame only y is kept as given: x merely picks a side, and the 300 × 7 size gives
        // way to 50 × 50.
        auto button = LKGameGlobalButton::create({c.frameX, 123, 300, 7}, area);
        EXPECT_EQ(button->frame(), kit::Rect(c.x, 123, 50, 50)) << c.frameX;
        EXPECT_EQ(button->superview(), window);
        EXPECT_EQ(button->appWindow(), window);
        EXPECT_EQ(button->superFrame(), area);
        EXPECT_FALSE(button->hasSelected());
        EXPECT_EQ(button->spacing(), 10);
        button->removeFromSuperview();
    }

    auto button = gameButton(300);
    EXPECT_EQ(button->backgroundColor(), kit::Color::clear());
    ASSERT_EQ(button->subviews().size(), 1u);
    auto face = std::dynamic_pointer_cast<kit::ImageView>(button->subviews()[0]);
    ASSERT_TRUE(face && face->image());
    EXPECT_EQ(nameOf(face->image()), "blue_btn");
    EXPECT_EQ(face->frame(), kit::Rect(0, 0, 50, 50));
    EXPECT_EQ(button->markView()->frame(), window->bounds());
    EXPECT_EQ(button->markView()->alpha(), 0);
    EXPECT_EQ(button->markView()->backgroundColor(), kit::Color::white(0));
}

TEST_F(GlobalButtonTest, ADragMovesTheButtonThenSnapsItToAnEdgeAndKeepsItAboveTheBottom)
{
    // The side is chosen by the button's origin, not its middle, which at 187.5 would already lie
    // in the right half. The limit of 597 is 667 − 70, from the area; the window's 812 would allow
    // 742.
    static const struct {
        kit::Point releasedAt;
        kit::Point settlesAt;
    } cases[] = {
        {{200, 300}, {315, 300}},    // nearer the right: 375 − 200 < 200
        {{187.5, 300}, {10, 300}},   // exactly half: left
        {{340, 250}, {315, 250}},    // past the right edge
        {{-30, 250}, {10, 250}},     // past the left edge
        {{100, 650}, {10, 597}},     // below the area's height − 70
        {{250, 597}, {315, 597}},    // on the bottom limit itself
    };
    auto button = gameButton(300);

    // It follows the finger from the moment the drag begins.
    const kit::Point middle = button->frame().center();
    window->sendTouch(kit::TouchPhase::began, middle);
    window->sendTouch(kit::TouchPhase::moved, {middle.x - 15, middle.y - 20});
    EXPECT_EQ(button->frame().origin, (kit::Point{300, 280}));
    // Moves count from where the finger went down: 315 − 30 = 285. Adding up the offsets of both
    // moves would give 270.
    window->sendTouch(kit::TouchPhase::moved, {middle.x - 30, middle.y - 20});
    EXPECT_EQ(button->frame().origin, (kit::Point{285, 280}));
    EXPECT_TRUE(button->transform().isIdentity());
    window->sendTouch(kit::TouchPhase::ended, {middle.x - 30, middle.y - 20});
    EXPECT_EQ(button->frame(), kit::Rect(315, 280, 50, 50));

    auto other = kit::View::create({0, 0, 10, 10});
    for (const auto& c : cases) {
        // Another view goes in after the button, so the button has to come forward by itself to be
        // last again.
        window->addSubview(other);
        dragTo(*window, *button, c.releasedAt);
        EXPECT_EQ(window->subviews().back(), button) << "a drag brings the button to the front";
        // The frame is final as soon as the finger lifts; only the drawn position needs the 0.2
        // seconds below.
        EXPECT_EQ(button->frame(), kit::Rect(c.settlesAt, {50, 50})) << c.releasedAt.x << ", " << c.releasedAt.y;
        EXPECT_TRUE(button->transform().isIdentity());
        loop->advance(0.2);
        EXPECT_EQ(button->presentation().frame(), button->frame());
        EXPECT_TRUE(isClosed(*button)) << "a drag never opens the panel";
    }
}

TEST_F(GlobalButtonTest, ATapOpensThePanelUpwardsAtTheButtonsX)
{
    // The panel's bottom lines up with the button's: 400 + 50 − 170 = 280. For a button at 60 that
    // would be −60, so the panel starts at 20 instead, and its self button at 20 + 120 = 140 no
    // longer covers the button.
    static const struct {
        double y;
        kit::Rect panel;
        bool selfButtonCoversTheButton;
    } cases[] = {
        {60, {315, 20, 50, 170}, false},
        {400, {315, 280, 50, 170}, true},
    };
    for (const auto& c : cases) {
        auto button = gameButton(c.y);
        open(*button);
        ASSERT_TRUE(isOpen(*button)) << c.y;
        const auto& subviews = window->subviews();
        EXPECT_EQ(subviews[subviews.size() - 2], button->markView());
        EXPECT_EQ(subviews.back(), button->subButtonsView());
        EXPECT_EQ(button->markView()->alpha(), 1);
        EXPECT_EQ(button->subButtonsView()->frame(), c.panel) << c.y;
        EXPECT_EQ(button->subButtonsView()->presentation().frame(), c.panel);
        EXPECT_EQ(button->homeButton()->frame(), kit::Rect(0, 9, 50, 50));
        EXPECT_EQ(button->lineView()->frame(), kit::Rect(4, 63, 42, 1));
        EXPECT_EQ(button->refButton()->frame(), kit::Rect(0, 68, 50, 50));
        EXPECT_EQ(button->selfButton()->frame(), kit::Rect(0, 120, 50, 50));
        EXPECT_EQ(inWindow(*button->selfButton()) == button->frame(), c.selfButtonCoversTheButton) << c.y;

        // A second opening changes nothing.
        const size_t count = subviews.size();
        const size_t inPanel = button->subButtonsView()->subviews().size();
        // Called directly, because the hidden button cannot be tapped. The loop is not advanced
        // before the checks, so a restarted animation would show in the presentation frame.
        button->showSubButtons();
        EXPECT_EQ(window->subviews().size(), count);
        EXPECT_EQ(button->subButtonsView()->presentation().frame(), c.panel) << "no second unfolding";
        EXPECT_EQ(button->subButtonsView()->subviews().size(), inPanel);
        tap(*window, middleInWindow(*button->selfButton()));
        loop->advance(0.3);
        button->removeFromSuperview();
        loop->advance(0.3);
    }
}

TEST_F(GlobalButtonTest, WhileOpenADragLeavesTheButtonWhereItIs)
{
    auto button = gameButton(400);
    open(*button);
    // The self button covers the hidden button; a finger dragged off it lifts far outside.
    drag(*window, button->frame().center(), {100, 100});
    loop->advance(0.3);
    EXPECT_EQ(button->frame(), kit::Rect(315, 400, 50, 50));
    EXPECT_TRUE(isOpen(*button));
}

TEST_F(GlobalButtonTest, ThePanelShowsTheGameLook)
{
    auto button = gameButton(400);
    open(*button);
    const auto& panel = button->subButtonsView();
    EXPECT_EQ(panel->layer().cornerRadius, 25);
    EXPECT_EQ(panel->backgroundColor(), (kit::Color{69 / 255.0, 95 / 255.0, 152 / 255.0, 0.58}));
    // The game panel is itself a button, which lets a tap on its free area close it; the lottery
    // panel is not.
    EXPECT_TRUE(std::dynamic_pointer_cast<kit::Button>(panel));

    const auto& home = button->homeButton();
    EXPECT_EQ(home->currentTitle(), "首页");
    EXPECT_EQ(nameOf(home->currentImage()), "web_home");
    EXPECT_EQ(home->titleLabel()->font()->name(), kit::Font::systemFont(14)->name());
    EXPECT_EQ(home->titleLabel()->font()->pointSize(), 14);
    EXPECT_LT(home->imageEdgeInsets().top, 0) << "the image sits above the title";
    const auto& ref = button->refButton();
    EXPECT_EQ(ref->currentTitle(), "刷新");
    EXPECT_EQ(nameOf(ref->currentImage()), "web_ref");
    EXPECT_EQ(ref->titleLabel()->font()->name(), "PingFangSC-Light");
    EXPECT_LT(ref->imageEdgeInsets().top, 0);
    EXPECT_EQ(nameOf(button->selfButton()->currentBackgroundImage()), "blue_btn");
    EXPECT_EQ(nameOf(button->lineView()->image()), "web_line");
}

TEST_F(GlobalButtonTest, TappingTheMarkLayerTheSelfButtonOrTheGamePanelClosesThePanel)
{
    static const struct {
        const char* where;
        // A function and not a fixed point, because two of the places are known only once the
        // panel is open. (40, 700) lies left of and below the panel, and (25, 4) is above the home
        // button, which starts at 9.
        kit::Point (*point)(const GlobalButton&);
    } cases[] = {
        {"mark layer", [](const GlobalButton&) { return kit::Point{40, 700}; }},
        {"self button", [](const GlobalButton& b) { return middleInWindow(*b.selfButton()); }},
        {"panel above the home button", [](const GlobalButton& b) { return b.subButtonsView()->convertPointTo({25, 4}, nullptr); }},
    };
    for (const auto& c : cases) {
        auto button = gameButton(400);
        open(*button);
        tap(*window, c.point(*button));
        // Closing: still selected and in the window until the animation ends.
        EXPECT_TRUE(isOpen(*button)) << c.where;
        // Frame and alpha already hold their closed values, though the views leave the window only
        // when the animation ends.
        EXPECT_EQ(button->subButtonsView()->frame(), button->frame());
        EXPECT_EQ(button->markView()->alpha(), 0);
        loop->advance(0.3);
        EXPECT_TRUE(isClosed(*button)) << c.where;
        // Folded up, the three buttons lie on top of each other at the panel's origin, and the
        // line sits at 25, half of their height.
        EXPECT_EQ(button->homeButton()->frame(), kit::Rect(0, 0, 50, 50));
        EXPECT_EQ(button->refButton()->frame(), kit::Rect(0, 0, 50, 50));
        EXPECT_EQ(button->selfButton()->frame(), kit::Rect(0, 0, 50, 50));
        EXPECT_EQ(button->lineView()->frame(), kit::Rect(4, 25, 42, 1));
        EXPECT_TRUE(delegate->calls.empty());
        button->removeFromSuperview();
    }
}

TEST_F(GlobalButtonTest, HomeAndRefreshTapsReachTheDelegateOnceWhileThePanelStartsClosing)
{
    static const struct {
        // A pointer to the getter, since each case makes its own button. The call below needs its
        // extra parentheses because .* binds more loosely than a function call.
        const std::shared_ptr<kit::Button>& (GlobalButton::*subButton)() const;
        const char* call;
    } cases[] = {
        {&GlobalButton::homeButton, "goBackHome"},
        {&GlobalButton::refButton, "reload"},
    };
    for (const auto& c : cases) {
        delegate->calls.clear();
        auto button = gameButton(400);
        // Opened twice: setting the panel up again must not add a second action.
        for (int round = 0; round < 2; ++round) {
            open(*button);
            tap(*window, middleInWindow(*((*button).*c.subButton)()));
            // An action added again by the second opening would make the count 3 in the second
            // round instead of 2.
            EXPECT_EQ(delegate->calls.size(), round + 1u) << c.call;
            EXPECT_TRUE(isOpen(*button)) << "sent before the closing animation ends";
            loop->advance(0.3);
            EXPECT_TRUE(isClosed(*button)) << c.call;
        }
        EXPECT_EQ(delegate->calls, (std::vector<std::string>{c.call, c.call}));
        button->removeFromSuperview();
    }
}

TEST_F(GlobalButtonTest, WithTheDelegateGoneHomeAndRefreshOnlyCloseThePanel)
{
    auto button = gameButton(400);
    // Done after creation, because gameButton hands this pointer to the button. Closing must then
    // work with no delegate to report to.
    delegate.reset();
    for (auto subButton : {&GlobalButton::homeButton, &GlobalButton::refButton}) {
        open(*button);
        tap(*window, middleInWindow(*((*button).*subButton)()));
        loop->advance(0.3);
        EXPECT_TRUE(isClosed(*button));
    }
}

TEST_F(GlobalButtonTest, RemovingWhileOpenTakesTheButtonAtOnceAndThePanelWhenTheAnimationEnds)
{
    auto button = gameButton(400);
    open(*button);
    // Copies of the pointers, so both views can still be examined after the button has been
    // released.
    const auto mark = button->markView();
    const auto panel = button->subButtonsView();
    button->removeFromSuperview();
    EXPECT_EQ(button->superview(), nullptr);
    EXPECT_EQ(mark->superview(), window);
    EXPECT_EQ(panel->superview(), window);
    EXPECT_EQ(panel->frame(), button->frame());

    // The page lets go of its button too; the window must still be cleared.
    button.reset();
    loop->advance(0.3);
    EXPECT_EQ(mark->superview(), nullptr);
    EXPECT_EQ(panel->superview(), nullptr);
    EXPECT_TRUE(window->subviews().empty());
}

TEST_F(GlobalButtonTest, TheLotteryVariantLooksRedAndItsPanelIgnoresTapsOutsideTheSubButtons)
{
    auto button = LKLotteryGlobalButton::create({335, 400, 20, 20}, area);
    button->setDelegate(delegate);
    auto face = std::dynamic_pointer_cast<kit::ImageView>(button->subviews().at(0));
    ASSERT_TRUE(face && face->image());
    EXPECT_EQ(nameOf(face->image()), "red_btn");

    open(*button);
    const auto& panel = button->subButtonsView();
    EXPECT_EQ(panel->frame(), kit::Rect(315, 280, 50, 170));
    EXPECT_EQ(panel->layer().cornerRadius, 25);
    EXPECT_EQ(panel->backgroundColor(), (kit::Color{241 / 255.0, 79 / 255.0, 81 / 255.0, 0.33}));
    EXPECT_FALSE(std::dynamic_pointer_cast<kit::Button>(panel));
    EXPECT_EQ(button->homeButton()->titleLabel()->font()->name(), "PingFangSC-Light");
    EXPECT_EQ(nameOf(button->selfButton()->currentBackgroundImage()), "red_btn");

    // The same spot closes the game panel. Here neither the panel, a plain view, nor the mark
    // layer behind it reacts.
    tap(*window, panel->convertPointTo({25, 4}, nullptr));
    loop->advance(0.3);
    EXPECT_TRUE(isOpen(*button));

    tap(*window, middleInWindow(*button->homeButton()));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"goBackHome"}));
    loop->advance(0.3);
    EXPECT_TRUE(isClosed(*button));
}

TEST_F(GlobalButtonTest, BadCreationInputStillGivesAButtonThatNeverBreaks)
{
    // A comparison with NaN is false, so the test 375 − x < x does not pick the right side and the
    // button goes to 10. The infinite y becomes 0.
    auto odd = LKGameGlobalButton::create({NAN, INFINITY, 0, 0}, area);
    EXPECT_EQ(odd->frame(), kit::Rect(10, 0, 50, 50));
    odd->removeFromSuperview();

    // Without a window the button is still created but belongs to nothing. Opening must then leave
    // it unselected and visible, since there would be no panel through which to close it again.
    TestApp::delegate()->setWindow(nullptr);
    auto button = LKGameGlobalButton::create({335, 400, 0, 0}, area);
    EXPECT_EQ(button->superview(), nullptr);
    EXPECT_EQ(button->appWindow(), nullptr);
    button->showSubButtons();
    EXPECT_FALSE(button->hasSelected());
    EXPECT_FALSE(button->isHidden());
    button->removeFromSuperview();
    loop->advance(0.3);
}

// The status-bar height is fixed at its first read for the rest of the process, so each phone runs in
// a child process of its own.
TEST(GlobalButtonStatusBar, TheStatusBarHeightSetsTheTopLimitAndTheWiderMargin)
{
    // spacingY is the status-bar height and the topmost place a drag can leave the button. With
    // the status bar hidden the right edge is 375 − 50 − 35 = 290 on the notched phone, while the
    // classic one keeps the margin of 10 and so 315.
    static const struct {
        const char* profile;
        double spacingY;
        double spacing;
        double rightEdge;
    } cases[] = {
        {"notched", 44, 35, 290},
        {"classic", 20, 10, 315},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                kit::Device::useProfile(c.profile);
                auto loop = kit::testing::ManualMainLoop::install();
                auto window = TestApp::freshWindow();
                auto button = LKGameGlobalButton::create({335, 300, 0, 0}, area);
                std::string problems;
                const auto expect = [&](bool ok, const char* what) {
                    // A failed check in the child cannot fail the parent's test directly, so the
                    // names are gathered for the error output and turn the exit code into 1.
                    if (!ok)
                        problems += std::string(what) + "; ";
                };
                expect(button->spacingY() == c.spacingY, "spacingY");
                dragTo(*window, *button, {200, 5});
                expect(button->frame() == kit::Rect(315, c.spacingY, 50, 50), "released near the top");
                button->applySpacing(true);
                expect(button->spacing() == c.spacing, "spacing for a hidden status bar");
                expect(button->x() == c.rightEdge, "moved to the right edge");
                for (double x : {200.0, 360.0}) {
                    // Both releases are nearer the right side, 175 against 200 and 15 against 360,
                    // so they must settle at the margin that applySpacing set.
                    dragTo(*window, *button, {x, 300});
                    expect(button->x() == c.rightEdge, "snapped to the right edge");
                }
                button->applySpacing(false);
                expect(button->spacing() == 10 && button->x() == 315, "spacing for a shown status bar");
                std::fprintf(stderr, "%s\n", problems.c_str());
                std::exit(problems.empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.profile;
    }
}
