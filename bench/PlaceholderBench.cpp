/*
 * Times the network-error placeholder filling a 375 × 667 window, once for layout alone and once
 * for drawing at scale 2. Both benchmarks build the screen before their timed loop, so creating
 * the views is not counted.
 */
#include <benchmark/benchmark.h>

#include "pages/EmptyVIew.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/layout/ConstraintMaker.h"

namespace {

// A 375 × 667 window showing the network-error placeholder, as a page does after a failed load.
std::shared_ptr<kit::Window> placeholderScreen()
{
    auto window = kit::Window::create({0, 0, 375, 667});
    auto empty = EmptyVIew::create(EmptyTipType::EMPTYTYPE_ANOMALY_NETWORK, window->bounds());
    window->addSubview(empty);
    empty->remakeConstraints([](kit::ConstraintMaker& make) { make.edges().equalToSuperview(); });
    window->layoutIfNeeded();
    return window;
}

}  // namespace

static void LayoutPlaceholderScreen(benchmark::State& state)
{
    auto window = placeholderScreen();
    auto empty = window->subviews().front();
    for (auto _ : state) {
        // placeholderScreen() hands back a window that is already laid out, so the placeholder and
        // the window are both marked again each time to give layoutIfNeeded something to do.
        empty->setNeedsLayout();
        window->setNeedsLayout();
        window->layoutIfNeeded();
    }
}
BENCHMARK(LayoutPlaceholderScreen)->Unit(benchmark::kMicrosecond);

static void RenderPlaceholderScreenAtScale2(benchmark::State& state)
{
    auto window = placeholderScreen();
    kit::Renderer::render(*window, 2);  // the first frame pays for fonts and the picture
    for (auto _ : state)
        benchmark::DoNotOptimize(kit::Renderer::render(*window, 2));
}
BENCHMARK(RenderPlaceholderScreenAtScale2)->Unit(benchmark::kMillisecond);
