#include <gtest/gtest.h>

#include <string>

#include "platform/render/Renderer.h"
#include "platform/script/views/ReactActivityIndicatorView.h"
#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Window.h"
#include "tests/unit/render/SurfacePixels.h"

using namespace kit;
using kit::testing::Pixel;
using kit::testing::pixelAt;

// RCTActivityIndicatorView: what its props draw, and when it spins.

namespace {

class ReactActivityIndicatorViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop = kit::testing::ManualMainLoop::install();
        window = Window::create({0, 0, 40, 40});
        window->makeKeyAndVisible();
        root = View::create({0, 0, 40, 40});
        root->setBackgroundColor(Color::white());
        window->addSubview(root);
        view = ReactActivityIndicatorView::create(3);
        view->setLaidOutFrame({0, 0, 40, 40});
        root->addSubview(view);
    }
    void TearDown() override { kit::testing::ManualMainLoop::uninstall(); }

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> root;
    std::shared_ptr<ReactActivityIndicatorView> view;
};

bool isReddish(const Pixel& pixel)
{
    return pixel.red > 200 && pixel.green < 150 && pixel.blue < 150;
}

}  // namespace

TEST_F(ReactActivityIndicatorViewFixture, ItsSizeAndColourAreDrawnAndAStoppedSpinnerHides)
{
    // The line straight up is the brightest at first; the points are on it, near the centre and near
    // the edge of a large spinner.
    static const struct {
        const char* name;
        const char* props;
        bool nearCentre;
        bool nearEdge;
    } cases[] = {
        {"small", R"({"size": "small", "color": 4294901760})", true, false},
        {"large", R"({"size": "large", "color": 4294901760})", false, true},
        {"a size it does not know is small", R"({"size": 48, "color": 4294901760})", true, false},
        {"stopped, hidden", R"({"animating": false, "color": 4294901760})", false, false},
        {"stopped, shown still", R"({"animating": false, "hidesWhenStopped": false, "color": 4294901760})", true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->updateProps(Value::parse(R"({"size": null, "animating": null, "hidesWhenStopped": null})"));
        view->updateProps(Value::parse(c.props));
        window->layoutIfNeeded();
        const auto surface = Renderer::render(*root, 1);
        EXPECT_EQ(isReddish(pixelAt(surface.get(), 20, 13)), c.nearCentre) << pixelAt(surface.get(), 20, 13);
        EXPECT_EQ(isReddish(pixelAt(surface.get(), 20, 6)), c.nearEdge) << pixelAt(surface.get(), 20, 6);
        EXPECT_EQ(view->isHidden(), !c.nearCentre && !c.nearEdge);
    }
}

TEST_F(ReactActivityIndicatorViewFixture, ItSpinsByDefaultWhileAnimatingAndOnlyInAWindow)
{
    view->updateProps(Value::parse(R"({"color": 4288256409})"));
    EXPECT_TRUE(view->spinner()->isSpinning()) << "animating unless the script says otherwise";
    EXPECT_EQ(view->description()["animating"], true);
    const int step = view->spinner()->step();
    loop->advance(ActivityIndicatorView::stepInterval * 3.5);
    EXPECT_EQ(view->spinner()->step(), (step + 3) % ActivityIndicatorView::lines);

    view->updateProps(Value::parse(R"({"animating": false})"));
    EXPECT_FALSE(view->spinner()->isSpinning());
    EXPECT_EQ(loop->pendingTimers(), 0u);
    view->updateProps(Value::parse(R"({"animating": true})"));
    EXPECT_TRUE(view->spinner()->isSpinning());
    view->removeFromSuperview();
    EXPECT_FALSE(view->spinner()->isSpinning()) << "a spinner off the screen does not turn";
    EXPECT_EQ(loop->pendingTimers(), 0u);
}
