#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/TextInputView.h"
#include "platform/ui/Window.h"

using namespace kit;

namespace {

struct Edited {
    std::shared_ptr<Window> window = Window::create({0, 0, 300, 200});
    std::shared_ptr<TextInputView> field = TextInputView::create({10, 10, 200, 40});
    std::vector<std::string> keys;
    int changes = 0;

    Edited()
    {
        window->makeKeyAndVisible();
        window->addSubview(field);
        field->onKeyPress = [this](const std::string& key) { keys.push_back(key); };
        field->onTextChange = [this] { ++changes; };
        EXPECT_TRUE(field->becomeFirstResponder());
    }
};

}  // namespace

TEST(TextInputView, EditsAsTheKeyboardAndTheInputMethodSay)
{
    Edited edit;
    edit.window->insertText("ab");
    edit.window->sendEditingKey({Key::left});
    edit.window->insertText("你");  // between the two
    EXPECT_EQ(edit.field->text(), "a你b");
    edit.window->sendEditingKey({Key::backspace});
    EXPECT_EQ(edit.field->text(), "ab") << "a whole character goes";
    edit.window->sendEditingKey({Key::end});
    edit.window->sendEditingKey({Key::left, true});  // select "b"
    edit.window->insertText("c");
    EXPECT_EQ(edit.field->text(), "ac");

    // A composition shows but is not text until committed; it replaces nothing meanwhile.
    edit.window->setMarkedText("ni", 2);
    EXPECT_EQ(edit.field->text(), "ac");
    EXPECT_FALSE(edit.window->sendEditingKey({Key::backspace})) << "the input method's while it composes";
    edit.window->setMarkedText("", 0);
    edit.window->insertText("尼");
    EXPECT_EQ(edit.field->text(), "ac尼");
    EXPECT_EQ(edit.keys, (std::vector<std::string>{"ab", "你", "Backspace", "c", "尼"}));
    EXPECT_EQ(edit.changes, 5);

    // Enter submits a single line; a line break typed into one is a space.
    bool submitted = false;
    edit.field->onReturn = [&] { return submitted = true; };
    edit.window->sendEditingKey({Key::enter});
    EXPECT_TRUE(submitted);
    edit.window->insertText("x\ny");
    EXPECT_EQ(edit.field->text(), "ac尼x y");
}

TEST(TextInputView, TheLengthLimitCountsAsJavaScriptDoesAndTheProgramsTextIsNotAnEdit)
{
    Edited edit;
    edit.field->setMaxLength(4);
    edit.window->insertText("ab😀cd");  // the emoji is two UTF-16 units
    EXPECT_EQ(edit.field->text(), "ab😀");
    edit.window->insertText("e");
    EXPECT_EQ(edit.field->text(), "ab😀");
    EXPECT_EQ(edit.changes, 1) << "an insertion that does not fit changes nothing";

    edit.field->setText(std::string("ok\xff"));
    EXPECT_EQ(edit.field->text(), "ok\uFFFD") << "made valid";
    EXPECT_EQ(edit.changes, 1);
    EXPECT_EQ(edit.field->selection(), (TextInputView::Selection{5, 5}));
    edit.field->setSelection({1, 99});
    EXPECT_EQ(edit.field->selection(), (TextInputView::Selection{1, 5}));

    // Not editable: no longer the first responder, and typing does nothing.
    edit.field->setEditable(false);
    EXPECT_FALSE(edit.field->isFirstResponder());
    edit.field->insertText("z");
    EXPECT_EQ(edit.field->text(), "ok\uFFFD");
}

TEST(TextInputView, ASecretIsAPasswordToTheInputMethodAndLeavingTheWindowResigns)
{
    Edited edit;
    int told = 0;
    edit.window->setFirstResponderObserver([&] { ++told; });
    edit.field->setSecure(true);
    EXPECT_EQ(edit.field->textInputTraits().purpose, TextInputTraits::Purpose::password);
    EXPECT_FALSE(edit.field->textInputTraits().autoCorrect);
    EXPECT_EQ(told, 1);
    edit.field->removeFromSuperview();
    EXPECT_EQ(edit.window->firstResponder(), nullptr);
    EXPECT_EQ(told, 2);
}

TEST(TextInputView, TheShortcutsSelectCopyCutAndPasteButNeverCopyASecret)
{
    auto loop = kit::testing::ManualMainLoop::install();
    {
        Edited edit;
        edit.window->insertText("今天好");
        edit.window->sendEditingKey({Key::other, false, true, U'a'});
        EXPECT_EQ(edit.field->selection(), (TextInputView::Selection{0, edit.field->text().size()}));
        edit.window->sendEditingKey({Key::other, false, true, U'x'});
        EXPECT_EQ(edit.field->text(), "");
        edit.window->sendEditingKey({Key::other, false, true, U'v'});
        edit.window->sendEditingKey({Key::other, false, true, U'v'});
        loop->runUntilIdle();
        EXPECT_EQ(edit.field->text(), "今天好今天好");

        edit.field->setSecure(true);
        edit.window->sendEditingKey({Key::other, false, true, U'a'});
        edit.window->sendEditingKey({Key::other, false, true, U'c'});
        edit.window->sendEditingKey({Key::end});
        edit.window->sendEditingKey({Key::other, false, true, U'v'});
        loop->runUntilIdle();
        EXPECT_EQ(edit.field->text(), "今天好今天好今天好") << "the pasteboard still holds what was cut, not the secret";
    }
    kit::testing::ManualMainLoop::uninstall();
}
