#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

class GlobalButton;

namespace kit {
class WebContent;
}

namespace kit::gtk {
class GtkHostWindow;
}

// `talvenor run --tour DIR`: walks the running app through its main screens as a user would — the
// launch screen, the lobby, signing in with the keyboard, a game page, its floating panel, home, the lottery page, landscape and
// back, the captcha, its solution and the lobby's dialog saying so, an unreachable page and its placeholder — touching through the window's own touch entry point,
// and saves one PNG of the window per step into DIR, printing each file's path. Owned by itself while
// it runs; it calls `finished` once, on the main thread, with how many steps did not come out as
// expected. Main thread.
class Tour : public std::enable_shared_from_this<Tour> {
public:
    static void start(std::filesystem::path directory, std::shared_ptr<kit::gtk::GtkHostWindow> host,
                      std::function<void(int failures)> finished);

private:
    struct Step {
        std::string name;
        // What the user does; false when what should be touched is not there.
        std::function<bool()> act;
        // Whether the app shows what the step expects.
        std::function<bool()> shown;
        // How long animations and pages get to finish before the picture.
        double settle = 0.8;
    };

    Tour() = default;
    std::vector<Step> steps();
    void run(size_t index);
    void waitUntilShown(size_t index, double deadline);
    void capture(size_t index, bool asExpected);
    // A game page on screen has loaded, its floating button can be touched, and the window holds a frame
    // of it drawn after the load; asks the page, so the answer comes a few polls later.
    bool pagePainted();
    bool tapTitle(const std::string& title);
    bool openSignIn();
    void tapOnceShown(const std::string& title, double deadline);
    // Taps the lobby's text input `id`, then types `text` into it through the display server.
    bool typeIntoField(const std::string& id, const std::string& text);
    bool tapFloatingButton();
    bool tapFloatingHome();
    void tapHomeOnceOpen(std::weak_ptr<GlobalButton> button, double deadline);
    bool solveCaptcha();
    void drag(const kit::Point& from, const kit::Point& to);
    void tap(const kit::Point& point);

    std::filesystem::path directory_;
    std::shared_ptr<kit::gtk::GtkHostWindow> host_;
    std::function<void(int)> finished_;
    std::vector<Step> steps_;
    int failures_ = 0;
    // The loaded page last asked whether it has painted, and what it said.
    std::weak_ptr<kit::WebContent> askedPage_;
    bool asking_ = false;
    bool pageAnswered_ = false;
};
