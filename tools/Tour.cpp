#include "tools/Tour.h"

#include <cstdio>

#include <fmt/format.h>

#include "demo/DemoSite.h"
#include "demo/SlideCaptcha.h"
#include "pages/EmptyVIew.h"
#include "pages/GlobalButton.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/gtk/GtkHostWindow.h"
#include "platform/script/views/ReactTextInputView.h"
#include "platform/script/views/ReactTextView.h"
#include "platform/services/SplashScreen.h"
#include "platform/services/captcha/CaptchaView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/web/WebViewBase.h"
#include "tools/Gestures.h"
#include "verify/VerifyBotViewController.h"

namespace {

// How long a step may take to show what it expects: pages load from the demo site on loopback, on a
// machine that may be slow or busy. Steps end as soon as they show it.
constexpr double stepTimeoutSeconds = 60;
constexpr double pollSeconds = 0.01;
// How long the floating panel may take to open after its button was touched.
constexpr double panelOpeningTimeoutSeconds = 20;
// The demo site's member.
constexpr char tourAccount[] = "demo";
constexpr char tourPassword[] = "talvenor888";

// On screen for a finger: in the window, neither it nor what holds it hidden, its centre inside the window.
bool isShown(const kit::View& view)
{
    const auto window = view.window();
    if (!window)
        return false;
    for (auto at = view.shared_from_this(); at; at = at->superview()) {
        if (at->isHidden() || at->alpha() < 0.01)
            return false;
    }
    const kit::Rect frame = view.convertRectTo(view.bounds(), nullptr);
    return window->bounds().contains({frame.midX(), frame.midY()});
}

// The first view of type T in the key window for which `matches` holds, in paint order: only shown
// ones, unless `hiddenToo`.
template <typename T>
std::shared_ptr<T> findShown(const std::function<bool(const T&)>& matches = [](const T&) { return true; },
                             bool hiddenToo = false)
{
    auto root = kit::Window::keyWindow();
    if (!root)
        return nullptr;
    std::vector<std::shared_ptr<kit::View>> pending{root};
    while (!pending.empty()) {
        auto view = pending.back();
        pending.pop_back();
        if (auto typed = std::dynamic_pointer_cast<T>(view); typed && (hiddenToo || isShown(*typed)) && matches(*typed))
            return typed;
        const auto& subviews = view->subviews();
        pending.insert(pending.end(), subviews.rbegin(), subviews.rend());
    }
    return nullptr;
}

kit::Point centreInWindow(const kit::View& view)
{
    const kit::Rect frame = view.convertRectTo(view.bounds(), nullptr);
    return {frame.midX(), frame.midY()};
}

// The lobby's text (a React Native text) for which `matches` holds, if it is shown.
std::shared_ptr<kit::ReactTextView> findText(const std::function<bool(const std::string&)>& matches)
{
    return findShown<kit::ReactTextView>([&](const kit::ReactTextView& text) { return matches(text.plainText()); });
}

// The lobby's text input whose testID is `id`, if it is shown.
std::shared_ptr<kit::ReactTextInputView> findField(const std::string& id)
{
    return findShown<kit::ReactTextInputView>([&](const kit::ReactTextInputView& field) {
        return field.props().value("testID", kit::Value()) == id;
    });
}

bool editing(const std::string& id)
{
    auto field = findField(id);
    return field && field->field()->isFirstResponder();
}

std::string typedInto(const std::string& id)
{
    auto field = findField(id);
    return field ? field->field()->text() : std::string();
}

// Each character as the X keysym of its key (letters and digits).
std::vector<std::string> keysOf(const std::string& text)
{
    std::vector<std::string> keys;
    for (const char character : text)
        keys.emplace_back(1, character);
    return keys;
}

bool lobbyShown()
{
    return !kit::SplashScreen::isShowing() && findText([](const std::string& text) { return text == "打开游戏"; });
}

// The game page on screen once it has loaded and its floating button can be touched.
std::shared_ptr<kit::WebContent> loadedPage()
{
    auto page = findShown<kit::WebViewBase>();
    const bool loaded = page && page->content() && page->content()->estimatedProgress() >= 1 && findShown<GlobalButton>();
    return loaded ? page->content() : nullptr;
}

// Asked of a loaded page until it answers true: whether two of its animation frames have run since. WebKit
// runs a page's next animation frame only once the window has taken its last frame, so by the second
// one the window holds a frame drawn after the load. "Loaded" alone comes before the first paint.
constexpr char paintedQuestion[] = R"JS((() => {
  if (window.__talvenorTourPainted === undefined) {
    window.__talvenorTourPainted = false;
    requestAnimationFrame(() => requestAnimationFrame(() => { window.__talvenorTourPainted = true; }));
  }
  return window.__talvenorTourPainted;
})())JS";

bool backInLobby()
{
    return lobbyShown() && !findShown<kit::WebViewBase>();
}

// The captcha shows a puzzle and waits for the member.
bool captchaReady()
{
    auto captcha = findShown<kit::CaptchaView>();
    return captcha && captcha->acceptsMoves();
}

// The captcha is gone and the lobby shows that it passed.
bool captchaPassed()
{
    return !findShown<kit::CaptchaView>()
        && findText([](const std::string& text) { return text.starts_with("人机验证 · 已通过"); });
}

// The check the lobby started: the invisible controller on the root navigation controller.
std::shared_ptr<VerifyBotViewController> runningCheck()
{
    auto root = kit::Window::keyWindow() ? kit::Window::keyWindow()->rootViewController() : nullptr;
    for (const auto& child : root ? root->childViewControllers() : std::vector<std::shared_ptr<kit::ViewController>>{}) {
        if (auto check = std::dynamic_pointer_cast<VerifyBotViewController>(child))
            return check;
    }
    return nullptr;
}

bool landscape(bool wanted)
{
    const kit::Rect screen = kit::Screen::mainScreen().bounds();
    return (screen.width() > screen.height()) == wanted;
}

}  // namespace

void Tour::start(std::filesystem::path directory, std::shared_ptr<kit::gtk::GtkHostWindow> host,
                 std::function<void(int)> finished)
{
    std::shared_ptr<Tour> tour(new Tour());
    tour->directory_ = std::move(directory);
    tour->host_ = std::move(host);
    tour->finished_ = std::move(finished);
    tour->steps_ = tour->steps();
    std::error_code error;
    std::filesystem::create_directories(tour->directory_, error);
    if (error)
        kit::log::error("tour: cannot make {}: {}", tour->directory_.string(), error.message());
    tour->run(0);
}

std::vector<Tour::Step> Tour::steps()
{
    auto none = [] { return true; };
    return {
        // The launch screen is up only while the bundle starts: its picture is taken at once. A bundle
        // that hid it before the window was shown (a busy machine) leaves none to take: the picture
        // then shows the lobby that followed.
        {"launch", none,
         [this] { return host_->isPresented() && (kit::SplashScreen::isShowing() || lobbyShown()); }, 0},
        {"lobby", none, lobbyShown},
        // The member signs in with the display server's keyboard (a run after one that signed in
        // signs out first).
        {"sign-in", [this] { return openSignIn(); }, [] { return editing("account"); }},
        {"account-typed", [this] { return host_->pressKeysThroughTheDisplay(keysOf(tourAccount)); },
         [] { return typedInto("account") == tourAccount; }},
        {"password-typed", [this] { return typeIntoField("password", tourPassword); },
         [] { return typedInto("password") == tourPassword; }},
        {"signed-in", [this] { return host_->pressKeysThroughTheDisplay({"Return"}); },
         [] { return lobbyShown() && findText([](const std::string& text) { return text == "demo 会员"; }); }},
        {"game-page", [this] { return tapTitle("打开游戏"); }, [this] { return pagePainted(); }},
        {"floating-panel", [this] { return tapFloatingButton(); },
         // The button hides itself while its panel is open.
         [] { return findShown<GlobalButton>([](const GlobalButton& button) { return button.hasSelected(); }, true) != nullptr; }},
        {"home", [this] { return tapFloatingHome(); }, backInLobby},
        {"lottery-page", [this] { return tapTitle("幸运彩票 · cp 彩票（旧版网页）"); }, [this] { return pagePainted(); }},
        {"lottery-home", [this] { return tapFloatingButton() && tapFloatingHome(); }, backInLobby},
        // The racing page locks the phone in landscape, and leaving it turns it back.
        {"landscape", [this] { return tapTitle("极速赛车 · 横屏"); }, [this] { return landscape(true) && pagePainted(); }},
        {"portrait", [this] { return tapFloatingButton() && tapFloatingHome(); },
         [] { return landscape(false) && backInLobby(); }},
        {"captcha", [this] { return tapTitle("人机验证"); }, captchaReady},
        {"captcha-passed", [this] { return solveCaptcha(); },
         [] { return captchaPassed() && findText([](const std::string& text) { return text == "验证通过"; }); }},
        // The lobby says so in a dialog of its own (a React Native modal), which the member closes.
        {"captcha-closed", [this] { return tapTitle("知道了"); },
         [] { return captchaPassed() && !findText([](const std::string& text) { return text == "验证通过"; }); }},
        {"unreachable-page", [this] { return tapTitle("无法连接的地址"); },
         [] { return findShown<EmptyVIew>() != nullptr; }},
    };
}

void Tour::run(size_t index)
{
    if (index == steps_.size()) {
        finished_(failures_);
        return;
    }
    if (!steps_[index].act()) {
        kit::log::error("tour: step {} ({}) found nothing to touch", index + 1, steps_[index].name);
        capture(index, false);
        return;
    }
    waitUntilShown(index, kit::MainQueue::now() + stepTimeoutSeconds);
}

void Tour::waitUntilShown(size_t index, double deadline)
{
    if (steps_[index].shown()) {
        if (steps_[index].settle <= 0)
            capture(index, true);
        else
            kit::MainQueue::after(steps_[index].settle, [self = shared_from_this(), index] { self->capture(index, true); });
        return;
    }
    if (kit::MainQueue::now() > deadline) {
        kit::log::error("tour: step {} ({}) did not show what it should within {} s", index + 1, steps_[index].name,
                        stepTimeoutSeconds);
        capture(index, false);
        return;
    }
    kit::MainQueue::after(pollSeconds, [self = shared_from_this(), index, deadline] { self->waitUntilShown(index, deadline); });
}

void Tour::capture(size_t index, bool asExpected)
{
    if (!asExpected)
        ++failures_;
    const auto file = directory_ / fmt::format("{:02}-{}.png", index + 1, steps_[index].name);
    if (const auto written = host_->writePNG(file, kit::Screen::mainScreen().scale()); !written) {
        kit::log::error("tour: {}", written.error());
        ++failures_;
    } else {
        std::printf("%s%s\n", file.c_str(), asExpected ? "" : "  (not as expected)");
        std::fflush(stdout);
    }
    // The next step's touches wait for the next turn of the loop, after this picture.
    kit::MainQueue::async([self = shared_from_this(), index] { self->run(index + 1); });
}

bool Tour::pagePainted()
{
    auto page = loadedPage();
    if (!page) {
        askedPage_.reset();
        return false;
    }
    if (askedPage_.lock() != page) {
        askedPage_ = page;
        pageAnswered_ = false;
        asking_ = false;
    }
    if (!pageAnswered_ && !asking_) {
        asking_ = true;
        page->evaluateJavaScript(paintedQuestion, [weak = weak_from_this(), asked = std::weak_ptr(page)](kit::Result<kit::Value> answer) {
            auto self = weak.lock();
            if (!self || self->askedPage_.lock() != asked.lock())
                return;
            self->asking_ = false;
            self->pageAnswered_ = answer && answer.value() == true;
        });
    }
    return pageAnswered_;
}

bool Tour::tapTitle(const std::string& title)
{
    // The lobby's buttons are React Native's: the title's text inside a pressable view.
    auto button = findText([&](const std::string& text) { return text == title; });
    if (!button)
        return false;
    tap(centreInWindow(*button));
    return true;
}

bool Tour::openSignIn()
{
    if (tapTitle("登录"))
        return true;
    if (!tapTitle("退出"))
        return false;
    tapOnceShown("登录", kit::MainQueue::now() + stepTimeoutSeconds);
    return true;
}

void Tour::tapOnceShown(const std::string& title, double deadline)
{
    if (tapTitle(title))
        return;
    if (kit::MainQueue::now() > deadline) {
        kit::log::error("tour: \"{}\" did not come", title);
        return;
    }
    kit::MainQueue::after(pollSeconds, [self = shared_from_this(), title, deadline] { self->tapOnceShown(title, deadline); });
}

bool Tour::typeIntoField(const std::string& id, const std::string& text)
{
    auto field = findField(id);
    if (!field)
        return false;
    // The tap gives the field the keyboard; the keys follow once the finger is up.
    gestures::tap(host_, centreInWindow(*field), [self = shared_from_this(), text] {
        self->host_->pressKeysThroughTheDisplay(keysOf(text));
    });
    return true;
}

bool Tour::tapFloatingButton()
{
    auto button = findShown<GlobalButton>();
    if (!button)
        return false;
    tap(centreInWindow(*button));
    return true;
}

bool Tour::tapFloatingHome()
{
    auto button = findShown<GlobalButton>([](const GlobalButton&) { return true; }, true);
    if (!button)
        return false;
    tapHomeOnceOpen(button, kit::MainQueue::now() + panelOpeningTimeoutSeconds);
    return true;
}

void Tour::tapHomeOnceOpen(std::weak_ptr<GlobalButton> weak, double deadline)
{
    auto button = weak.lock();
    if (!button)
        return;
    // The panel opens with an animation; its home button takes touches at its final place at once.
    if (button->hasSelected() && button->homeButton() && isShown(*button->homeButton())) {
        tap(centreInWindow(*button->homeButton()));
        return;
    }
    if (kit::MainQueue::now() > deadline) {
        kit::log::error("tour: the floating panel did not open");
        return;
    }
    kit::MainQueue::after(pollSeconds, [self = shared_from_this(), weak, deadline] { self->tapHomeOnceOpen(weak, deadline); });
}

bool Tour::solveCaptcha()
{
    auto captcha = findShown<kit::CaptchaView>();
    auto check = runningCheck();
    if (!captcha || !check)
        return false;
    // The tour knows the answer because the demo site it asks is its own.
    const auto gap = DemoSite::shared().captcha().gapX(check->manager()->challenge());
    if (!gap)
        return false;
    const kit::Point from = centreInWindow(*captcha->thumb());
    drag(from, {from.x + *gap, from.y});
    return true;
}

void Tour::drag(const kit::Point& from, const kit::Point& to)
{
    gestures::drag(host_, from, to);
}

void Tour::tap(const kit::Point& point)
{
    gestures::tap(host_, point);
}
