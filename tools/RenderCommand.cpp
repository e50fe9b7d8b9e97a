/*
 * Draws the placeholder views and then the demo pages into windows, saving each picture as a PNG
 * in one directory. The placeholders come first, each in a window of its own, and the pages follow
 * in one shared navigation stack, where a picture shows whatever state the steps before it left. A
 * picture that fails does not stop the run: failures gather in a flag that becomes exit status 1.
 */
#include "tools/RenderCommand.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/AppDelegate.h"
#include "common/Theme.h"
#include "pages/EmptyVIew.h"
#include "platform/foundation/MainQueue.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/layout/ConstraintMaker.h"
#include "tools/DemoPage.h"

namespace {

// Pixels per point in the saved pictures: a 375 × 667 window gives a PNG of 750 × 1334.
constexpr double pictureScale = 2;

struct Placeholder {
    // Picks which placeholder EmptyVIew builds.
    EmptyTipType type;
    // A bare file name, joined to the output directory when the picture is written.
    const char* file;
};

constexpr Placeholder placeholders[] = {
    {EmptyTipType::EMPTYTYPE_NO_DATA, "placeholder-no-data.png"},
    {EmptyTipType::EMPTYTYPE_NO_NETWORK, "placeholder-no-network.png"},
    {EmptyTipType::EMPTYTYPE_ANOMALY_NETWORK, "placeholder-network-error.png"},
    {EmptyTipType::EMPTYTYPE_RECHARGE_NO_OPEN, "placeholder-payment-closed.png"},
};

bool write(kit::Window& window, const std::filesystem::path& file);

// A page showing the placeholder over its whole view, as a page does after a failed load.
bool renderPlaceholder(const Placeholder& placeholder, const std::filesystem::path& directory)
{
    auto window = kit::Window::create(kit::Screen::mainScreen().bounds());
    auto page = kit::ViewController::create();
    window->setRootViewController(page);
    window->makeKeyAndVisible();
    page->view()->setBackgroundColor(pageBackgroundColor());

    auto empty = EmptyVIew::create(placeholder.type, page->view()->bounds());
    // Takes the page's colour, so that must be set before this line.
    empty->setBackgroundColor(page->view()->backgroundColor());
    page->view()->addSubview(empty);
    // Must follow addSubview, since the constraints refer to the superview.
    empty->remakeConstraints([](kit::ConstraintMaker& make) { make.edges().equalToSuperview(); });

    return write(*window, directory / placeholder.file);
}

// The path goes to stdout and an error to stderr, so stdout lists just the pictures that were
// written.
bool write(kit::Window& window, const std::filesystem::path& file)
{
    const auto written = kit::Renderer::writePNG(window, pictureScale, file);
    if (!written) {
        std::fprintf(stderr, "talvenor render: %s\n", written.error().c_str());
        return false;
    }
    std::printf("%s\n", file.c_str());
    return true;
}

// Serves the main queue for the whole time given: the condition is never true, so only the timeout
// ends the wait. Timers and animation steps queued there get to run before the next picture.
void settle(double seconds)
{
    kit::MainQueue::runUntil([] { return false; }, seconds);
}

// Demo game and lottery pages on the notched phone: the page with its button, then each panel open.
bool renderPages(const std::filesystem::path& directory)
{
    kit::Device::useProfile("notched");
    auto app = AppDelegate::create();
    kit::Application::shared().setDelegate(app);
    auto window = kit::Window::create(kit::Screen::mainScreen().bounds());
    app->setWindow(window);
    auto navigation = kit::NavigationController::create(kit::ViewController::create());
    navigation->setNavigationBarHidden(true);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();

    // Each write stands left of &&, so it runs even after an earlier one failed.
    bool ok = true;
    auto game = DemoPage::create("捕鱼达人", false);
    navigation->pushViewController(game, false);
    ok = write(*window, directory / "page-game.png") && ok;
    game->floatingButton()->showSubButtons();
    settle(0.4);
    ok = write(*window, directory / "page-game-button-open.png") && ok;
    game->goBackHome();
    // Lets what goBackHome queued run before the next page is pushed on the same stack.
    settle(0.5);

    auto lottery = DemoPage::create("彩票大厅", true);
    navigation->pushViewController(lottery, false);
    lottery->floatingButton()->showSubButtons();
    settle(0.4);
    ok = write(*window, directory / "page-lottery-button-open.png") && ok;
    return ok;
}

}  // namespace

int runRenderCommand(int argc, char** argv)
{
    // argv[2] is the first argument after the command's name.
    const std::filesystem::path directory = argc > 2 ? argv[2] : "docs";
    std::error_code error;
    // With an error code this does not throw for a file system error, and a directory that already
    // exists is no error.
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::fprintf(stderr, "talvenor render: cannot make %s: %s\n", directory.c_str(), error.message().c_str());
        return 1;
    }
    // The placeholders are shown as on a 375 × 667 phone. They read no bar height, so the pages after
    // them still fix the notched phone's, which is read once per run.
    kit::Device::useProfile("classic");
    bool ok = true;
    for (const auto& placeholder : placeholders)
        ok = renderPlaceholder(placeholder, directory) && ok;
    ok = renderPages(directory) && ok;
    return ok ? 0 : 1;
}
