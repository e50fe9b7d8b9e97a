/*
 * Checks which view in a window receives key presses. The test views record each key they are
 * handed and give a fixed answer, so a test can tell who was asked apart from whether the key was
 * used.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/Window.h"

using namespace kit;

namespace {

class KeyTaker : public View {
public:
    static std::shared_ptr<KeyTaker> create(bool uses)
    {
        std::shared_ptr<KeyTaker> view(new KeyTaker);
        view->initWithFrame({0, 0, 10, 10});
        view->uses_ = uses;
        return view;
    }
    bool keyPressed(const KeyPress& press) override
    {
        // Recorded before answering, so a key the view declines still shows in the list.
        pressed.push_back(press.key);
        return uses_;
    }
    std::vector<Key> pressed;

private:
    KeyTaker() = default;
    bool uses_ = true;
};

}  // namespace

TEST(KeyTest, KeysGoToTheLatestTakerStillInTheWindowAndNowhereWithoutOne)
{
    auto window = Window::create({0, 0, 100, 100});
    EXPECT_FALSE(window->sendKey({Key::enter}));

    auto first = KeyTaker::create(true);
    auto second = KeyTaker::create(false);
    window->addSubview(first);
    window->addSubview(second);
    window->takeKeys(first);
    window->takeKeys(second);
    EXPECT_FALSE(window->sendKey({Key::left})) << "the latest taker did not use it, and no one else is asked";
    // Taking the latest taker out of the window gives the keys back to the earlier one, with no
    // new call to takeKeys.
    second->removeFromSuperview();
    EXPECT_TRUE(window->sendKey({Key::escape, true}));
    EXPECT_EQ(second->pressed, std::vector<Key>{Key::left});
    EXPECT_EQ(first->pressed, std::vector<Key>{Key::escape});

    // A taker not in this window never gets a key, even once it is added back.
    auto outside = KeyTaker::create(true);
    window->takeKeys(outside);
    first->removeFromSuperview();
    EXPECT_FALSE(window->sendKey({Key::space}));
    window->addSubview(outside);
    EXPECT_FALSE(window->sendKey({Key::space}));
    EXPECT_TRUE(outside->pressed.empty());
}
