#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

using namespace kit;

namespace {

// Writes its appearance calls into a shared journal, prefixed with its name.
class JournalController : public ViewController {
public:
    static std::shared_ptr<JournalController> create(std::string name, std::vector<std::string>& journal)
    {
        return std::shared_ptr<JournalController>(new JournalController(std::move(name), journal));
    }
    void viewWillAppear(bool) override { journal_.push_back(name_ + " willAppear"); }
    void viewDidAppear(bool) override { journal_.push_back(name_ + " didAppear"); }
    void viewWillDisappear(bool) override { journal_.push_back(name_ + " willDisappear"); }
    void viewDidDisappear(bool) override { journal_.push_back(name_ + " didDisappear"); }

private:
    JournalController(std::string name, std::vector<std::string>& journal) : name_(std::move(name)), journal_(journal) {}
    std::string name_;
    // A reference to the caller's journal, which must outlive the controller.
    std::vector<std::string>& journal_;
};

// Keeps the texts drawn with it.
class TextRecordingPainter : public Painter {
public:
    void fillRect(const Rect&, const Color&, double) override {}
    void strokeRect(const Rect&, const Color&, double, double) override {}
    void fillEllipse(const Rect&, const Color&) override {}
    void drawImage(const Image&, const Rect&) override {}
    void drawImage(const Image&, const Rect&, const Color&) override {}
    void drawText(const std::string& text, const Font&, const Color&, const Rect&, TextAlignment, int) override
    {
        texts.push_back(text);
    }
    void drawAttributedText(const AttributedText&, const Rect&) override {}
    void fillRoundedRect(const Rect&, const Color&, const CornerRadii&) override {}
    void strokeBorders(const Rect&, const BorderSides&, const CornerRadii&) override {}
    std::vector<std::string> texts;
};

// The profile is chosen before the window is created, because the window takes its size from the
// main screen. Under this profile it is 375 by 812 upright, the numbers the tests below rely on.
class PresentationFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop = kit::testing::ManualMainLoop::install();
        Device::useProfile("notched");
        // No app delegate: every orientation but upside down is allowed.
        Application::shared().setDelegate({});
        page = JournalController::create("page", journal);
        navigation = NavigationController::create(page);
        window = Window::create(Screen::mainScreen().bounds());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        journal.clear();
    }
    void TearDown() override
    {
        Device::useProfile("notched");
        kit::testing::ManualMainLoop::uninstall();
    }

    // Hands over the entries so far and leaves the journal empty, so each comparison covers only
    // what happened since the last one.
    std::vector<std::string> take() { return std::exchange(journal, {}); }

    // The visible button with that title, anywhere in the window.
    std::shared_ptr<Button> button(const std::string& title)
    {
        // Searches depth first, testing a view before its subviews and returning the first match,
        // or null if there is none. It is a std::function because the lambda has to call itself by
        // name.
        std::function<std::shared_ptr<Button>(const std::shared_ptr<View>&)> find = [&](const std::shared_ptr<View>& view) {
            if (auto found = std::dynamic_pointer_cast<Button>(view); found && found->currentTitle() == title)
                return found;
            for (const auto& subview : view->subviews()) {
                if (auto found = find(subview))
                    return found;
            }
            return std::shared_ptr<Button>();
        };
        // Lays out first, so that the frames read from the button afterwards are up to date.
        window->layoutIfNeeded();
        return find(window);
    }
    // A null target converts to window coordinates, the ones sendTouch expects.
    Rect frameInWindow(const std::shared_ptr<View>& view) { return view->convertRectTo(view->bounds(), nullptr); }
    void tap(const std::shared_ptr<View>& view)
    {
        const Point center = frameInWindow(view).center();
        window->sendTouch(TouchPhase::began, center);
        window->sendTouch(TouchPhase::ended, center);
    }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    // Declared before the controllers that refer to it, so it is destroyed after them.
    std::vector<std::string> journal;
    std::shared_ptr<JournalController> page;
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<Window> window;
};

}  // namespace

TEST_F(PresentationFixture, PresentingSlidesTheControllerOverTheWindowAndDismissingTakesItAway)
{
    auto modal = JournalController::create("modal", journal);
    int completions = 0;
    page->presentViewController(modal, true, [&] { ++completions; });

    EXPECT_EQ(take(), (std::vector<std::string>{"page willDisappear", "modal willAppear"}));
    EXPECT_EQ(window->subviews().back(), modal->view());
    // The frame already holds the final place while the slide runs; the position on the way is
    // read from presentation(), which halfway through, at 0.15 of 0.3 seconds, is still below the
    // top.
    EXPECT_EQ(modal->view()->frame(), window->bounds());
    EXPECT_EQ(page->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), page);
    EXPECT_EQ(navigation->visibleViewController(), modal);
    loop->advance(0.15);
    EXPECT_GT(modal->view()->presentation().frame().minY(), 0);
    EXPECT_EQ(completions, 0);
    loop->advance(0.15);
    EXPECT_EQ(take(), (std::vector<std::string>{"page didDisappear", "modal didAppear"}));
    EXPECT_EQ(completions, 1);

    // The presented controller can dismiss itself; the links go at once, the view when it has left.
    modal->dismissViewController(true, [&] { ++completions; });
    EXPECT_EQ(take(), (std::vector<std::string>{"modal willDisappear", "page willAppear"}));
    EXPECT_EQ(page->presentedViewController(), nullptr);
    EXPECT_EQ(navigation->visibleViewController(), page);
    EXPECT_EQ(modal->view()->superview(), window);
    loop->advance(0.3);
    EXPECT_EQ(take(), (std::vector<std::string>{"modal didDisappear", "page didAppear"}));
    EXPECT_EQ(modal->view()->superview(), nullptr);
    EXPECT_EQ(completions, 2);

    // With nothing left to dismiss the completion still comes, later.
    page->dismissViewController(false, [&] { ++completions; });
    // Still 2: the completion is not called from inside dismissViewController, but on a later turn
    // of the loop.
    EXPECT_EQ(completions, 2);
    loop->runUntilIdle();
    EXPECT_EQ(completions, 3);
    EXPECT_TRUE(journal.empty());
}

TEST_F(PresentationFixture, PresentationIsRefusedOffScreenOrOverAnotherPresentation)
{
    int completions = 0;
    auto offscreen = JournalController::create("offscreen", journal);
    // This controller was never put in a window, so it has nothing to present over. The refusal
    // leaves no link, no journal entry and no completion call.
    offscreen->presentViewController(JournalController::create("lost", journal), false, [&] { ++completions; });
    EXPECT_EQ(offscreen->presentedViewController(), nullptr);

    auto first = JournalController::create("first", journal);
    page->presentViewController(first, false);
    take();
    page->presentViewController(JournalController::create("second", journal), false, [&] { ++completions; });
    // A controller presenting itself is refused too, and the first presentation stays as it was.
    page->presentViewController(page, false, [&] { ++completions; });
    EXPECT_EQ(page->presentedViewController(), first);
    EXPECT_EQ(window->subviews().back(), first->view());
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(completions, 0);
}

TEST_F(PresentationFixture, APresentedViewFollowsTheWindowWhenTheInterfaceTurns)
{
    auto modal = JournalController::create("modal", journal);
    page->presentViewController(modal, false);
    Device::currentDevice().setValueForKey("orientation", UIDeviceOrientationLandscapeLeft);
    // Checked without advancing the loop: the presented view takes the turned size during the
    // orientation change itself, 375 by 812 becoming 812 by 375.
    EXPECT_EQ(modal->view()->frame(), Rect(0, 0, 812, 375));
    Device::currentDevice().setValueForKey("orientation", UIDeviceOrientationPortrait);
    EXPECT_EQ(modal->view()->frame(), Rect(0, 0, 375, 812));
}

TEST_F(PresentationFixture, TappingAnAlertButtonDismissesTheAlertThenRunsItsHandlerOnce)
{
    auto alert = AlertController::create("确认", "要离开吗?", UIAlertControllerStyleAlert);
    std::vector<std::string> handled;
    for (auto [title, style] : {std::pair{"确定", UIAlertActionStyleDefault}, std::pair{"取消", UIAlertActionStyleCancel}}) {
        // The title is copied into each handler as a string of its own, since the handlers run
        // long after the loop variable is gone.
        alert->addAction(AlertAction::create(title, style, [&, title = std::string(title)](const std::shared_ptr<AlertAction>& action) {
            EXPECT_EQ(action->title(), title);
            // The link is already cut when the handler runs, so a handler may present something
            // else from the same page.
            EXPECT_EQ(page->presentedViewController(), nullptr) << "the dismissal has started";
            handled.push_back(title);
        }));
    }
    page->presentViewController(alert, true);
    loop->advance(0.3);
    EXPECT_TRUE(journal.empty()) << "an alert leaves its presenter on screen";

    auto ok = button("确定");
    auto cancel = button("取消");
    ASSERT_TRUE(ok && cancel);
    const Rect okFrame = frameInWindow(ok);
    const Rect cancelFrame = frameInWindow(cancel);
    EXPECT_EQ(okFrame.minY(), cancelFrame.minY()) << "two buttons share a row";
    EXPECT_LT(cancelFrame.minX(), okFrame.minX()) << "cancel on the left";
    // Equal margins on both sides make the left edge and the right edge add up to the window's
    // width: a 270-wide box in 375 spans 52.5 to 322.5, and 52.5 + 322.5 = 375.
    EXPECT_NEAR(cancelFrame.minX() + okFrame.maxX(), window->bounds().width(), 0.5) << "the box is centred";
    EXPECT_NEAR(okFrame.maxX() - cancelFrame.minX(), 270, 0.5);

    // All three taps land before the loop moves, while the alert's view is still sliding or fading
    // away. Only the first may count: neither a second tap on the same button nor one on the other
    // runs a handler.
    tap(ok);
    tap(ok);
    tap(cancel);
    EXPECT_EQ(handled, std::vector<std::string>{"确定"});
    loop->advance(0.3);
    EXPECT_EQ(alert->view()->superview(), nullptr);
    EXPECT_EQ(handled, std::vector<std::string>{"确定"});
}

TEST_F(PresentationFixture, AnAlertKeepsItsButtonsOnScreenWhateverItsMessage)
{
    // A message many screens tall, in two and in three buttons, upright and turned. It is tall by its
    // lines: one 20,000-letter word took pango seconds to break, which says nothing of the buttons.
    std::string longMessage;
    for (int line = 0; line < 400; ++line)
        longMessage += "第" + std::to_string(line) + "行 ZZZZ\n";
    // Two buttons share a row while three need more height, and the turned window is only 375
    // high, so the four combinations squeeze the message by different amounts.
    for (const std::size_t buttons : {2u, 3u}) {
        for (const auto orientation : {UIDeviceOrientationPortrait, UIDeviceOrientationLandscapeLeft}) {
            SCOPED_TRACE(std::to_string(buttons) + " buttons, orientation " + std::to_string(orientation));
            Device::currentDevice().setValueForKey("orientation", orientation);
            auto alert = AlertController::create("提示", longMessage, UIAlertControllerStyleAlert);
            // The first button is the cancel one and the rest are default, so each alert has
            // exactly one cancel button.
            for (std::size_t i = 0; i < buttons; ++i)
                alert->addAction(AlertAction::create("按钮" + std::to_string(i), i ? UIAlertActionStyleDefault : UIAlertActionStyleCancel));
            page->presentViewController(alert, false);
            loop->advance(0.3);
            for (std::size_t i = 0; i < buttons; ++i) {
                auto shown = button("按钮" + std::to_string(i));
                ASSERT_TRUE(shown);
                const Rect frame = frameInWindow(shown);
                EXPECT_GE(frame.minY(), 0);
                // Together with the check above, this keeps the whole button inside the alert's
                // view; the next one makes sure it was not squashed to fit.
                EXPECT_LE(frame.maxY(), alert->view()->bounds().height()) << "the button is on screen";
                EXPECT_NEAR(frame.height(), 44, 0.5);
            }
            // Dismissed before the next round, since the page refuses a second presentation while
            // one is up.
            alert->dismissViewController(false);
            loop->advance(0.3);
        }
    }
}

TEST_F(PresentationFixture, APromptHandsTheTypedTextToItsHandler)
{
    auto alert = AlertController::create("", "", UIAlertControllerStyleAlert);
    alert->addTextField([](const std::shared_ptr<TextField>& field) { field->setPlaceholder("名字"); });
    std::optional<std::string> answer;
    // The handler reaches the alert without owning it. It also refers to this pointer and to the
    // answer by reference, which holds because the tap runs it while both are still in scope.
    std::weak_ptr<AlertController> weak = alert;
    alert->addAction(AlertAction::create("确定", UIAlertActionStyleDefault, [&](const std::shared_ptr<AlertAction>&) {
        answer = weak.lock()->textFields().back()->text();
    }));
    page->presentViewController(alert, false);

    auto field = alert->textFields().back();
    // An unanimated presentation puts the field in the window at once, with no advance of the
    // loop.
    EXPECT_EQ(field->window(), window);
    field->insertText("张三x");
    // Takes back the last letter typed, the x, so the handler must see the edited text and not the
    // first input.
    field->deleteBackward();
    tap(button("确定"));
    EXPECT_EQ(answer, "张三");
    loop->advance(0.3);
    EXPECT_EQ(alert->view()->superview(), nullptr);
}

TEST_F(PresentationFixture, AnActionSheetKeepsItsCancelButtonApartAtTheBottom)
{
    auto sheet = AlertController::create({}, {}, UIAlertControllerStyleActionSheet);
    std::vector<std::string> handled;
    // Cancel is added first on purpose: it must end up at the bottom because of its style, not its
    // place in the list.
    for (auto [title, style] : {std::pair{"取消", UIAlertActionStyleCancel}, std::pair{"保存图片到手机", UIAlertActionStyleDefault}}) {
        sheet->addAction(AlertAction::create(title, style, [&, title = std::string(title)](const std::shared_ptr<AlertAction>&) {
            handled.push_back(title);
        }));
    }
    // An action sheet takes no text fields, so the call leaves the list empty.
    sheet->addTextField();
    EXPECT_TRUE(sheet->textFields().empty());
    page->presentViewController(sheet, true);
    loop->advance(0.3);

    const Rect save = frameInWindow(button("保存图片到手机"));
    const Rect cancel = frameInWindow(button("取消"));
    // The window is 812 high, so the button's lower edge is expected at 812 - 8 - 34 = 770.
    EXPECT_NEAR(cancel.maxY(), 812 - 8 - 34, 0.5) << "above the home indicator";
    EXPECT_GE(cancel.minY() - save.maxY(), 8) << "a gap between the two boxes";
    tap(button("取消"));
    loop->advance(0.3);
    EXPECT_EQ(handled, std::vector<std::string>{"取消"});
    EXPECT_EQ(sheet->view()->superview(), nullptr);
}

TEST_F(PresentationFixture, AMessageTallerThanTheScreenIsShownWholeAndScrollsAboveTheButtons)
{
    std::string longMessage;
    for (int line = 0; line < 100; ++line)
        longMessage += "第" + std::to_string(line) + "行\n";
    auto alert = AlertController::create("提示", longMessage, UIAlertControllerStyleAlert);
    alert->addAction(AlertAction::create("好", UIAlertActionStyleDefault));
    page->presentViewController(alert, false);
    loop->advance(0.3);

    std::function<std::shared_ptr<Label>(const std::shared_ptr<View>&)> findMessage = [&](const std::shared_ptr<View>& view) {
        if (auto label = std::dynamic_pointer_cast<Label>(view); label && label->text() == longMessage)
            return label;
        for (const auto& subview : view->subviews())
            if (auto found = findMessage(subview))
                return found;
        return std::shared_ptr<Label>();
    };
    window->layoutIfNeeded();
    const auto message = findMessage(window);
    ASSERT_TRUE(message);
    EXPECT_NEAR(message->height(), message->sizeThatFits({message->width(), 1e9}).height, 0.5) << "not cut short";
    auto header = std::dynamic_pointer_cast<ScrollView>(message->superview());
    ASSERT_TRUE(header);
    EXPECT_GT(header->contentSize().height, header->bounds().height() + 100);
    const Rect ok = frameInWindow(button("好"));
    EXPECT_LE(ok.maxY(), window->bounds().height());
    EXPECT_LE(frameInWindow(header).maxY(), ok.minY() + 0.5) << "the scrolling part ends above the button";

    // Scrolled to its end, the message's last line is in sight, and the button still is.
    header->setContentOffset(header->maximumContentOffset());
    EXPECT_NEAR(frameInWindow(message).maxY(), frameInWindow(header).maxY() - 20, 1);
    EXPECT_EQ(frameInWindow(button("好")), ok);
}

TEST_F(PresentationFixture, ASecureFieldDrawsADotForEachCharacterTyped)
{
    auto alert = AlertController::create("登录", {}, UIAlertControllerStyleAlert);
    alert->addTextField([](const std::shared_ptr<TextField>& field) { field->setPlaceholder("账号"); });
    alert->addTextField([](const std::shared_ptr<TextField>& field) { field->setPlaceholder("密码"); },
                        AlertTextEntry::secure);
    const auto& fields = alert->textFields();
    ASSERT_EQ(fields.size(), 2u);
    static const struct {
        const char* typed;
        std::vector<std::string> plainDraws, secureDraws;
    } cases[] = {
        {"", {"账号"}, {"密码"}},
        {"ab张", {"ab张"}, {"\u2022\u2022\u2022"}},
    };
    for (const auto& c : cases) {
        for (const auto& field : fields)
            field->setText(c.typed);
        TextRecordingPainter plain, secure;
        fields[0]->draw(plain);
        fields[1]->draw(secure);
        EXPECT_EQ(plain.texts, c.plainDraws) << c.typed;
        EXPECT_EQ(secure.texts, c.secureDraws) << c.typed;
        EXPECT_EQ(fields[1]->text(), c.typed) << "the handler reads what was typed";
    }
}
