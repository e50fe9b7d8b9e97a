/*
 * Passes an address from a page to another app, one request at a time. openInAnotherApp turns a
 * request away while another is under way or when no app opens the address; otherwise it goes
 * straight to launch after a tap, or through ask, whose open button leads to launch. The state
 * shared by these steps is the weak openAsk, launching and dropLogged, and finish clears all
 * three. Early refusals go through finishLater, which leaves that state alone.
 */
#include "pages/HandOff.h"

#include <fmt/format.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace handoff {
namespace {

// The hand-off under way: the member being asked, or an app being launched. An ask is over once its
// alert is off screen, however it went.
std::weak_ptr<kit::AlertController> openAsk;
bool launching = false;
// Whether the drops the hand-off under way caused have been logged.
bool dropLogged = false;

bool busy()
{
    // The alert counts only while something presents it, so one that was released or taken off
    // screen without a choice does not block later requests.
    if (auto ask = openAsk.lock(); ask && ask->presentingViewController())
        return true;
    return launching;
}

void finish(const std::function<void(Outcome)>& finished, Outcome outcome)
{
    // The state is cleared before the callback runs, so a callback that starts another hand-off is
    // not dropped as busy.
    openAsk.reset();
    launching = false;
    dropLogged = false;
    if (finished)
        finished(outcome);
}

// For an outcome known at once: `finished` still runs later, as it does for the others.
void finishLater(const std::function<void(Outcome)>& finished, Outcome outcome)
{
    kit::MainQueue::async([finished, outcome] {
        if (finished)
            finished(outcome);
    });
}

void launch(const kit::URL& url, std::function<void(Outcome)> finished)
{
    kit::log::info("handoff: {}: is handed to the app that opens it", url.scheme());
    // Set before the call, so that the completion is what clears it, however soon it runs.
    launching = true;
    kit::Application::shared().openURL(url, [finished = std::move(finished)](bool opened) {
        finish(finished, opened ? Outcome::opened : Outcome::notOpened);
    });
}

void ask(const kit::URL& url, std::function<void(Outcome)> finished)
{
    auto over = kit::Window::topPresentedController();
    if (!over) {
        kit::log::warn("handoff: the page asked to open a {}: address without a tap, and there is no window to ask in; "
                       "not opened",
                       url.scheme());
        finishLater(finished, Outcome::declined);
        return;
    }
    kit::log::info("handoff: the page asked to open a {}: address without a tap; the member is asked", url.scheme());
    auto alert = kit::AlertController::create("提示", fmt::format("网页请求打开其他应用（{}:）链接，是否打开？", url.scheme()),
                                              kit::UIAlertControllerStyleAlert);
    alert->addAction(kit::AlertAction::create("取消", kit::UIAlertActionStyleCancel, [url, finished](const auto&) {
        kit::log::info("handoff: the member did not open the {}: address", url.scheme());
        finish(finished, Outcome::declined);
    }));
    alert->addAction(kit::AlertAction::create("打开", kit::UIAlertActionStyleDefault,
                                              [url, finished](const auto&) { launch(url, finished); }));
    // Held weakly: the presentation keeps the alert alive, and busy() sees the ask end by itself.
    openAsk = alert;
    over->presentViewController(alert, true);
}

}  // namespace

bool canOpen(const kit::URL& url)
{
    return kit::Application::shared().canOpenURL(url);
}

void openInAnotherApp(const kit::URL& url, bool userGesture, std::function<void(Outcome)> finished)
{
    if (busy()) {
        if (!std::exchange(dropLogged, true))
            kit::log::warn("handoff: another app is being opened or asked about; further requests are dropped until "
                           "that is over ({}: first)",
                           url.scheme());
        // Not finish(), which would clear the state of the hand-off still under way.
        finishLater(finished, Outcome::dropped);
        return;
    }
    if (!canOpen(url)) {
        kit::log::info("handoff: no app opens {}: addresses", url.scheme());
        finishLater(finished, Outcome::notOpened);
        return;
    }
    // An ask that ended without either button never reached finish, so the flag may still be set
    // from its drops.
    dropLogged = false;
    if (userGesture)
        launch(url, std::move(finished));
    else
        ask(url, std::move(finished));
}

}  // namespace handoff
