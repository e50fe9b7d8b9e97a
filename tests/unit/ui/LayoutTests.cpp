#include <gtest/gtest.h>

#include <numbers>

#include "platform/ui/View.h"
#include "platform/ui/layout/ConstraintMaker.h"

using kit::Rect;
using kit::View;

TEST(Constraints, ResolveEdgesCentresSizesAndSiblingTiesOnALayoutPass)
{
    auto screen = View::create({0, 0, 375, 600});
    auto picture = View::create();
    auto label = View::create();
    auto filler = View::create({5, 5, 1, 1});
    screen->addSubview(label);  // added before the view it is tied to
    screen->addSubview(picture);
    screen->addSubview(filler);
    picture->makeConstraints([](kit::ConstraintMaker& make) {
        make.centerX().equalToSuperview();
        make.centerY().equalToSuperview().offset(-58);
        make.height().equalTo(150);
        make.width().equalTo(209);
    });
    label->makeConstraints([&](kit::ConstraintMaker& make) {
        make.centerX().equalTo(screen->centerXAnchor());
        make.top().equalTo(picture->bottomAnchor()).offset(30);
        make.height().equalTo(20);
        make.width().equalTo(375 - 50);
    });
    filler->makeConstraints([](kit::ConstraintMaker& make) {
        make.top().equalToSuperview().offset(64);
        make.left().bottom().equalToSuperview();
        make.right().equalToSuperview().offset(-10);
    });

    screen->layoutIfNeeded();
    // The picture's centre is (187.5, 300 - 58 = 242), so its origin is 187.5 - 104.5 = 83 and 242
    // - 75 = 167. The label hangs from the picture's bottom: 167 + 150 + 30 = 347. The filler has
    // no size of its own: its edges give 375 - 10 = 365 wide and 600 - 64 = 536 high, and the
    // frame it was created with is overwritten.
    EXPECT_EQ(picture->frame(), Rect(83, 167, 209, 150));
    EXPECT_EQ(label->frame(), Rect(25, 347, 325, 20));
    EXPECT_EQ(filler->frame(), Rect(0, 64, 365, 536));

    // A resized superview lays out again on the next pass.
    screen->setFrame({0, 0, 667, 375});
    screen->layoutIfNeeded();
    EXPECT_EQ(filler->frame(), Rect(0, 64, 657, 311));
    EXPECT_DOUBLE_EQ(picture->centerY(), 375.0 / 2 - 58);
}

TEST(Constraints, RemakeReplacesEveryConstraintAndUpdateChangesOneConstant)
{
    auto screen = View::create({0, 0, 375, 667});
    auto content = View::create();
    screen->addSubview(content);
    content->makeConstraints([](kit::ConstraintMaker& make) {
        make.top().equalToSuperview().offset(64);
        make.left().bottom().right().equalToSuperview();
    });
    screen->layoutIfNeeded();
    EXPECT_EQ(content->frame(), Rect(0, 64, 375, 603));

    content->remakeConstraints([](kit::ConstraintMaker& make) { make.edges().equalToSuperview(); });
    screen->layoutIfNeeded();
    EXPECT_EQ(content->frame(), Rect(0, 0, 375, 667));
    EXPECT_EQ(content->constraints().size(), 4u);

    // Changes the constant of the top constraint already there, from 0 to 20. The bottom stays
    // tied, so the height shrinks to 667 - 20 = 647, and the count of 4 shows that no second top
    // constraint was added.
    content->updateConstraints([](kit::ConstraintMaker& make) { make.top().equalToSuperview().offset(20); });
    screen->layoutIfNeeded();
    EXPECT_EQ(content->frame(), Rect(0, 20, 375, 647));
    EXPECT_EQ(content->constraints().size(), 4u);
}

TEST(Constraints, APositionAloneKeepsTheSizeAndATransformStaysOnTop)
{
    auto screen = View::create({0, 0, 375, 667});
    auto badge = View::create({0, 0, 50, 50});
    screen->addSubview(badge);
    badge->makeConstraints([](kit::ConstraintMaker& make) {
        make.right().equalToSuperview().offset(-10);
        make.centerY().equalToSuperview();
    });
    badge->setTransform(kit::Transform::translation(5, 0));
    screen->layoutIfNeeded();
    // The constraints put the left edge at 375 - 10 - 50 = 315 and the top at 333.5 - 25 = 308.5.
    // The frame includes the transform, which moves x on to 320.
    EXPECT_EQ(badge->frame(), Rect(320, 308.5, 50, 50));
}

TEST(ViewGeometry, AccessorsWriteOneComponentAndKeepTheRest)
{
    auto view = View::create({10, 20, 30, 40});
    view->setX(5);
    view->setHeight(100);
    EXPECT_EQ(view->frame(), Rect(5, 20, 30, 100));
    // Moves the view without resizing it: a centre of 50 with a width of 30 puts x at 35.
    view->setCenterX(50);
    EXPECT_EQ(view->frame(), Rect(35, 20, 30, 100));
    EXPECT_DOUBLE_EQ(view->maxX(), 65);
    EXPECT_DOUBLE_EQ(view->maxY(), 120);
    view->setTransform(kit::Transform::translation(0, 10));
    EXPECT_DOUBLE_EQ(view->y(), 30);
    // The translation shows in the frame's y, 20 + 10 = 30, but not in the bounds.
    EXPECT_EQ(view->bounds(), Rect(0, 0, 30, 100));
}

TEST(ViewTree, SubviewsOrderHitTestingAndConversions)
{
    auto root = View::create({0, 0, 375, 667});
    auto back = View::create({0, 0, 100, 100});
    auto front = View::create({50, 50, 100, 100});
    auto inner = View::create({10, 10, 20, 20});
    root->addSubview(back);
    root->addSubview(front);
    front->addSubview(inner);

    // The inner view's origin in the root is 50 + 10 = 60, so (60, 60) lies in back, front and
    // inner at once. The later sibling wins, then its deepest view, and each step below takes the
    // current winner out of the running or brings another forward.
    EXPECT_EQ(root->hitTest({60, 60}), inner);
    EXPECT_EQ(root->hitTest({55, 55}), front);
    root->bringSubviewToFront(back);
    EXPECT_EQ(root->hitTest({60, 60}), back);
    back->setHidden(true);
    EXPECT_EQ(root->hitTest({60, 60}), inner);
    inner->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTest({60, 60}), front);

    EXPECT_EQ(inner->convertPointTo({0, 0}, root.get()), (kit::Point{60, 60}));
    EXPECT_EQ(back->convertPointFrom({0, 0}, inner.get()), (kit::Point{60, 60}));

    root->addSubview(inner);  // moves it
    EXPECT_TRUE(front->subviews().empty());
    EXPECT_EQ(inner->superview(), root);
    inner->removeFromSuperview();
    EXPECT_EQ(inner->superview(), nullptr);
    EXPECT_EQ(root->subviews().size(), 2u);
}

TEST(ViewTree, ScaledAndTurnedViewsAreHitAndConvertedWhereTheyAreDrawn)
{
    auto root = View::create({0, 0, 200, 200});
    auto turned = View::create({50, 50, 100, 20});  // centre (100, 60)
    auto inner = View::create({0, 0, 10, 20});
    root->addSubview(turned);
    turned->addSubview(inner);

    turned->setTransform(kit::Transform::rotation(std::numbers::pi / 2));  // a quarter turn about its centre
    const kit::Rect frame = turned->frame();
    EXPECT_NEAR(frame.minX(), 90, 1e-9);
    EXPECT_NEAR(frame.minY(), 10, 1e-9);
    EXPECT_NEAR(frame.width(), 20, 1e-9);
    EXPECT_NEAR(frame.height(), 100, 1e-9);
    // Its left end now points up: the inner view sits at the top of the turned bar.
    EXPECT_EQ(root->hitTest({100, 15}), inner);
    EXPECT_EQ(root->hitTest({60, 60}), root);  // where the unturned bar was
    const kit::Point corner = inner->convertPointTo({0, 0}, root.get());
    EXPECT_NEAR(corner.x, 110, 1e-9);
    EXPECT_NEAR(corner.y, 10, 1e-9);
    const kit::Point back = inner->convertPointFrom({110, 10}, root.get());
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);

    turned->setTransform(kit::Transform::scale(2, 2));
    EXPECT_EQ(turned->frame(), (kit::Rect{0, 40, 200, 40}));
    EXPECT_EQ(root->hitTest({5, 45}), inner);
    turned->setTransform(kit::Transform::scale(0, 1));  // flattened: nothing to touch, still convertible
    EXPECT_EQ(root->hitTest({100, 60}), root);
    EXPECT_EQ(inner->convertPointFrom({100, 60}, root.get()), (kit::Point{50, 10}));
}
