#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "platform/render/Renderer.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Painter.h"
#include "platform/ui/View.h"

namespace {

// Draws what it is given, as a label or an image view would.
class ContentView : public kit::View {
public:
    using Content = std::function<void(kit::Painter&, const kit::Rect&)>;
    static std::shared_ptr<ContentView> create(const kit::Rect& frame, Content content)
    {
        std::shared_ptr<ContentView> view(new ContentView);
        view->initWithFrame(frame);
        view->content_ = std::move(content);
        return view;
    }
    void draw(kit::Painter& painter) const override { content_(painter, bounds()); }

private:
    ContentView() = default;
    Content content_;
};

std::shared_ptr<kit::View> label(const kit::Rect& frame, std::string text, double size, kit::TextAlignment alignment)
{
    auto font = kit::Font::named("PingFangSC-Light", size);
    return ContentView::create(frame, [text = std::move(text), font, alignment](kit::Painter& painter,
                                                                                const kit::Rect& bounds) {
        painter.drawText(text, *font, {0.2, 0.2, 0.2, 1}, bounds, alignment, 1);
    });
}

std::shared_ptr<kit::View> imageView(const kit::Rect& frame, const char* name)
{
    auto image = kit::Image::named(name);
    return ContentView::create(frame, [image](kit::Painter& painter, const kit::Rect& bounds) {
        if (image)
            painter.drawImage(*image, bounds);
    });
}

// A phone screen of 22 views: a navigation bar drawn from an SVG with a title, a list of rows with
// text and separators, and the "no network" placeholder picture (the second SVG) with its caption.
std::shared_ptr<kit::View> typicalScreen()
{
    auto root = kit::View::create({0, 0, 375, 667});
    root->setBackgroundColor(kit::Color{0.96, 0.97, 0.98, 1});
    root->addSubview(imageView({0, 0, 375, 88}, "topbar_bg"));
    root->addSubview(label({60, 44, 255, 44}, "彩票大厅", 18, kit::TextAlignment::center));
    for (int row = 0; row < 8; ++row) {
        auto cell = kit::View::create({0, 96.0 + row * 52, 375, 50});
        cell->setBackgroundColor(kit::Color::white());
        cell->layer().cornerRadius = 6;
        cell->addSubview(label({16, 0, 260, 50}, "第" + std::to_string(row + 1) + "期 开奖结果 03 17 22 28 31", 15,
                               kit::TextAlignment::left));
        root->addSubview(cell);
    }
    auto placeholder = kit::View::create({0, 520, 375, 147});
    placeholder->setClipsToBounds(true);
    placeholder->addSubview(imageView({83, 0, 209, 150}, "zanwuwangluo"));
    placeholder->addSubview(label({25, 110, 325, 20}, "网络异常，请检查网络设置", 16, kit::TextAlignment::center));
    root->addSubview(placeholder);
    return root;
}

}  // namespace

static void RenderTypicalScreenAtScale2(benchmark::State& state)
{
    auto screen = typicalScreen();
    for (auto _ : state) {
        auto surface = kit::Renderer::render(*screen, 2);
        benchmark::DoNotOptimize(surface.get());
    }
}
BENCHMARK(RenderTypicalScreenAtScale2)->Unit(benchmark::kMillisecond);

// The same drawing into one surface kept across frames, as a presenter redrawing its window does: no
// new 4 MB surface per frame.
static void DrawTypicalScreenIntoOneSurfaceAtScale2(benchmark::State& state)
{
    auto screen = typicalScreen();
    screen->layoutIfNeeded();
    kit::Unique<cairo_surface_t, cairo_surface_destroy> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 750, 1334));
    kit::Unique<cairo_t, cairo_destroy> cairo(cairo_create(surface.get()));
    cairo_scale(cairo.get(), 2, 2);
    for (auto _ : state) {
        cairo_set_source_rgb(cairo.get(), 1, 1, 1);
        cairo_paint(cairo.get());
        kit::Renderer::draw(*screen, cairo.get());
        cairo_surface_flush(surface.get());
    }
}
BENCHMARK(DrawTypicalScreenIntoOneSurfaceAtScale2)->Unit(benchmark::kMillisecond);
