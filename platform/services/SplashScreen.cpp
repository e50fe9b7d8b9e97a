#include "platform/services/SplashScreen.h"

#include <atomic>
#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"

namespace kit {
namespace {

std::atomic<bool> hideRequested{false};
std::atomic<bool> showing{false};

std::mutex observerMutex;
SplashScreen::Observer& currentObserver()
{
    static SplashScreen::Observer observer;
    return observer;
}

void tellObserver(bool shown)
{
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
    if (showing.load()) {
        log::warn("SplashScreen: show() while the launch screen is already up; ignored");
        return;
    }
    // A hide that came first answers this show.
    if (hideRequested.exchange(false)) {
        log::info("SplashScreen: hidden before it was shown; not shown");
        return;
    }
    auto window = Window::keyWindow();
    if (!window) {
        log::error("SplashScreen: no key window to show the launch screen on; not shown");
        return;
    }

    auto picture = ImageView::create(window->bounds());
    picture->setContentMode(ContentMode::scaleToFill);
    picture->setImage(Image::named("lauchScreen"));
    // Nothing beneath is ready for taps until the script layer takes the screen down.
    picture->setUserInteractionEnabled(true);
    window->addSubview(picture);
    showing.store(true);
    log::info("SplashScreen: launch screen shown");
    tellObserver(true);

    MainQueue::runUntil([] { return hideRequested.load(); });

    hideRequested.store(false);
    picture->removeFromSuperview();
    showing.store(false);
    log::info("SplashScreen: launch screen hidden");
    tellObserver(false);
}

void SplashScreen::hide()
{
    hideRequested.store(true);
    // show()'s loop only looks again after something has run on the main queue.
    MainQueue::async([] {});
}

bool SplashScreen::isShowing()
{
    return showing.load();
}

void SplashScreen::setObserver(Observer observer)
{
    std::lock_guard lock(observerMutex);
    currentObserver() = std::move(observer);
}

}  // namespace kit
