/*
 * Renders a picture of each empty-page placeholder into a directory and reports success through
 * the exit code. runRenderCommand makes the directory, selects the device profile, then calls
 * renderPlaceholder once per table entry. The profile has to come first, because each window takes
 * its size from the main screen. A directory failure ends the run at once with 1, while a failed
 * picture lets the rest go on and still gives 1.
 */
#include "app/RenderCommand.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/Theme.h"
#include "pages/EmptyVIew.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/layout/ConstraintMaker.h"

namespace {

constexpr double pictureScale = 2;

struct Placeholder {
    EmptyTipType type;
    const char* file;
};

constexpr Placeholder placeholders[] = {
    {EmptyTipType::EMPTYTYPE_NO_DATA, "placeholder-no-data.png"},
    {EmptyTipType::EMPTYTYPE_NO_NETWORK, "placeholder-no-network.png"},
    {EmptyTipType::EMPTYTYPE_ANOMALY_NETWORK, "placeholder-network-error.png"},
    {EmptyTipType::EMPTYTYPE_RECHARGE_NO_OPEN, "placeholder-payment-closed.png"},
};

// A page showing the placeholder over its whole view, as a page does after a failed load.
bool renderPlaceholder(const Placeholder& placeholder, const std::filesystem::path& directory)
{
    auto window = kit::Window::create(kit::Screen::mainScreen().bounds());
    auto page = kit::ViewController::create();
    window->setRootViewController(page);
    window->makeKeyAndVisible();
    page->view()->setBackgroundColor(pageBackgroundColor());

    auto empty = EmptyVIew::create(placeholder.type, page->view()->bounds());
    // Reads back the colour set on the page above, so that call has to come first.
    empty->setBackgroundColor(page->view()->backgroundColor());
    page->view()->addSubview(empty);
    empty->remakeConstraints([](kit::ConstraintMaker& make) { make.edges().equalToSuperview(); });

    const auto file = directory / placeholder.file;
    const auto written = kit::Renderer::writePNG(*window, pictureScale, file);
    if (!written) {
        std::fprintf(stderr, "talvenor render: %s\n", written.error().c_str());
        return false;
    }
    std::printf("%s\n", file.c_str());
    return true;
}

}  // namespace

int runRenderCommand(int argc, char** argv)
{
    const std::filesystem::path directory = argc > 2 ? argv[2] : "docs";
    std::error_code error;
    // With the error argument a failure comes back here instead of being thrown; a directory that
    // already exists is no error.
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::fprintf(stderr, "talvenor render: cannot make %s: %s\n", directory.c_str(), error.message().c_str());
        return 1;
    }
    // The placeholders are shown as on a 375 × 667 phone.
    kit::Device::useProfile("classic");
    bool ok = true;
    // The call stands left of &&, so once ok is false the later pictures are still rendered and ok
    // stays false.
    for (const auto& placeholder : placeholders)
        ok = renderPlaceholder(placeholder, directory) && ok;
    return ok ? 0 : 1;
}
