#include "platform/services/SplashScreen.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"

namespace kit {
namespace {

std::atomic<bool> hideRequested{false};
std::atomic<bool> showing{false};

// Main thread only: whether show() has finished, and who waits for it to.
bool gone = false;
std::vector<std::function<void()>>& waitingForGone()
{
    static std::vector<std::function<void()>> waiting;
    return waiting;
}

void nowGone()
{
    gone = true;
    // The list is taken out before the callbacks run, so one that calls whenGone() does not change
    // the vector being walked; with gone already true, its new callback runs at once.
    auto waiting = std::move(waitingForGone());
    waitingForGone().clear();
    for (auto& done : waiting)
        done();
}

std::mutex observerMutex;
SplashScreen::Observer& currentObserver()
{
    static SplashScreen::Observer observer;
    return observer;
}

void tellObserver(bool shown)
{
    // Copied under the lock and called outside it, so an observer may itself call setObserver()
    // without a deadlock.
    SplashScreen::Observer observer;
    {
        std::lock_guard lock(observerMutex);
        observer = currentObserver();
    }
    if (observer)
        observer(shown);
}

}  // namespace

void SplashScreen::show()
{
    if (!MainQueue::isMainThread()) {
        log::error("SplashScreen: show() called off the main thread; not shown");
        return;
    }
    // runUntil() below keeps running main queue work, so show() can be entered again from inside
    // itself.
    if (showing.load()) {
        log::warn("SplashScreen: show() while the launch screen is already up; ignored");
        return;
    }
    // A hide that came first answers this show.
    gone = false;
    if (hideRequested.exchange(false)) {
        log::info("SplashScreen: hidden before it was shown; not shown");
        nowGone();
        return;
    }
    auto window = Window::keyWindow();
    if (!window) {
        log::error("SplashScreen: no key window to show the launch screen on; not shown");
        nowGone();
        return;
    }

    auto picture = ImageView::create(window->bounds());
    picture->setContentMode(ContentMode::scaleToFill);
    picture->setImage(Image::named("lauchScreen"));
    // Nothing beneath is ready for taps until the script layer takes the screen down.
    picture->setUserInteractionEnabled(true);
    window->addSubview(picture);
    // Set before the observer is told, so isShowing() already agrees with what it hears; the same
    // holds on the way down.
    showing.store(true);
    log::info("SplashScreen: launch screen shown");
    tellObserver(true);

    MainQueue::runUntil([] { return hideRequested.load(); });

    // Used up here, or the next show() would return at once.
    hideRequested.store(false);
    picture->removeFromSuperview();
    showing.store(false);
    log::info("SplashScreen: launch screen hidden");
    tellObserver(false);
    nowGone();
}

void SplashScreen::hide()
{
    hideRequested.store(true);
    // show()'s loop only looks again after something has run on the main queue.
    MainQueue::async([] {});
}

void SplashScreen::forgetPendingHideForTesting()
{
    hideRequested.store(false);
}

bool SplashScreen::isShowing()
{
    return showing.load();
}

void SplashScreen::whenGone(std::function<void()> done)
{
    if (!MainQueue::isMainThread()) {
        log::error("SplashScreen: whenGone() called off the main thread; ignored");
        return;
    }
    if (gone)
        done();
    else
        waitingForGone().push_back(std::move(done));
}

void SplashScreen::setObserver(Observer observer)
{
    std::lock_guard lock(observerMutex);
    currentObserver() = std::move(observer);
}

}  // namespace kit
