/*
 * Floats a draggable button in the application window and unfolds it into a panel. initWithFrame
 * picks the side and joins the window; showSubButtons then hides the button and puts the mark
 * layer and the panel in its place, and showSelf folds them back. hasSelected_ ties these
 * together: it is set on opening and cleared only when the closing animation ends, and meanwhile
 * drags and further taps are ignored. superFrame_ and the two spacings bound where a drag may end.
 */
#include "pages/GlobalButton.h"

#include <algorithm>
#include <cmath>

#include "common/AppShell.h"
#include "common/Colors.h"
#include "common/ImageTitlePosition.h"
#include "common/Theme.h"
#include "platform/foundation/Log.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace {

constexpr double buttonSide = 50;
// Has to hold the open layout of showSubButtons: home from 9 to 59, refresh from 68 to 118 and the
// closing button from 120 to 170.
constexpr double panelHeight = 170;
constexpr double animationDuration = 0.3;
constexpr double snapDuration = 0.2;

// A rectangle with a non-finite part would spread into every frame the button computes.
kit::Rect finiteRect(const kit::Rect& rect, const char* what)
{
    // Only the bad parts change: (NaN, 80, 50, 50) becomes (0, 80, 50, 50), which later puts the
    // button on the left side.
    const auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    const kit::Rect fixed(finite(rect.minX()), finite(rect.minY()), finite(rect.width()), finite(rect.height()));
    if (fixed != rect)
        kit::log::warn("GlobalButton: {} ({}, {}, {}, {}) is not a finite rectangle; its non-finite parts are taken as 0",
                       what, rect.minX(), rect.minY(), rect.width(), rect.height());
    return fixed;
}

}  // namespace

void GlobalButton::initWithFrame(const kit::Rect& frame, const kit::Rect& superFrame)
{
    const kit::Rect f = finiteRect(frame, "frame");
    const kit::Rect s = finiteRect(superFrame, "superFrame");
    // Needs a shared owner already in place, so this cannot be called from a constructor.
    auto self = std::static_pointer_cast<GlobalButton>(shared_from_this());

    std::shared_ptr<kit::Button> panelButton;
    if (panelClosesOnTap()) {
        panelButton = kit::Button::create();
        subButtonsView_ = panelButton;
    } else {
        subButtonsView_ = kit::View::create();
    }

    // The side is the half that holds the frame's left edge. In an area 375 wide, x = 300 leaves
    // 75, less than 300, and gives 315; x = 100 gives 10. The 60 is the button's side plus the
    // initial margin of 10.
    const double x = s.width() - f.minX() < f.minX() ? s.width() - 60 : 10;
    kit::View::initWithFrame({x, f.minY(), buttonSide, buttonSide});
    // The highest y at which a drag may leave the button.
    spacingY_ = statusBarHeight() == 44 ? 44 : 20;
    superFrame_ = s;

    auto face = kit::ImageView::create(kit::Rect(0, 0, buttonSide, buttonSide));
    face->setImage(kit::Image::named(faceImageName()));
    addSubview(face);
    setBackgroundColor(kit::Color::clear());

    auto pan = kit::PanGestureRecognizer::create();
    pan->addTarget(self, &GlobalButton::panGestureActionWithPan);
    setUserInteractionEnabled(true);
    auto tap = kit::TapGestureRecognizer::create();
    tap->addTarget(self, &GlobalButton::showSubButtons);
    tap->setNumberOfTapsRequired(1);
    pan->requireGestureRecognizerToFail(tap);
    tap->requireGestureRecognizerToFail(pan);
    addGestureRecognizer(tap);
    addGestureRecognizer(pan);

    auto app = appShell();
    auto window = app ? app->window() : nullptr;
    if (window) {
        appWindow_ = window;
        window->addSubview(self);
    } else {
        kit::log::error("GlobalButton: the application has no window to float in; the button is not shown");
    }

    // Covers the whole window so that a tap anywhere beside the open panel closes it. It joins the
    // window only in showSubButtons.
    markView_->setFrame({0, 0, window ? window->width() : 0, window ? window->height() : 0});
    markView_->setAlpha(0);
    markView_->setBackgroundColor(kit::Color::white(0));
    markView_->addTarget(self, &GlobalButton::showSelf, kit::ControlEvent::touchUpInside);

    // Half the side makes the folded panel a circle, like the button it replaces; at full height
    // it has round ends.
    subButtonsView_->layer().cornerRadius = buttonSide / 2;
    subButtonsView_->setBackgroundColor(panelColor());
    if (panelButton)
        panelButton->addTarget(self, &GlobalButton::showSelf, kit::ControlEvent::touchUpInside);
}

void GlobalButton::applySpacing(bool statusBarHidden)
{
    // The margin is kept for later drags too. With 35 in an area 812 wide, the right-hand position
    // is 812 - 35 - 50 = 727.
    spacing_ = statusBarHidden && statusBarHeight() == 44 ? 35 : 10;
    const double x = superFrame_.minX() < this->x() ? superFrame_.width() - spacing_ - buttonSide : spacing_;
    setFrame({{x, y()}, frame().size});
}

void GlobalButton::setupSubButtons(const std::shared_ptr<kit::View>& panel)
{
    auto self = std::static_pointer_cast<GlobalButton>(shared_from_this());

    homeButton_->titleLabel()->setFont(homeTitleFont());
    homeButton_->setTitle("首页", kit::ControlStateNormal);
    homeButton_->setImage(kit::Image::named("web_home"), kit::ControlStateNormal);
    setImagePosition(*homeButton_, ImagePositionTop, 0);
    homeButton_->setFrame({0, 0, buttonSide, buttonSide});
    homeButton_->addTarget(self, &GlobalButton::homeButtonClick, kit::ControlEvent::touchUpInside);
    panel->addSubview(homeButton_);

    lineView_->setFrame({4, 25, 42, 1});
    panel->addSubview(lineView_);

    refButton_->titleLabel()->setFont(lightFont14());
    refButton_->setTitle("刷新", kit::ControlStateNormal);
    refButton_->setImage(kit::Image::named("web_ref"), kit::ControlStateNormal);
    setImagePosition(*refButton_, ImagePositionTop, 0);
    refButton_->setFrame({0, 0, buttonSide, buttonSide});
    refButton_->addTarget(self, &GlobalButton::refButtonClick, kit::ControlEvent::touchUpInside);
    panel->addSubview(refButton_);

    // Added last, so it lies over the other sub-buttons while all are folded at the same spot, and
    // the panel then shows the button's own face.
    selfButton_->setFrame({0, 0, buttonSide, buttonSide});
    selfButton_->setBackgroundImage(kit::Image::named(faceImageName()), kit::ControlStateNormal);
    selfButton_->addTarget(self, &GlobalButton::showSelf, kit::ControlEvent::touchUpInside);
    panel->addSubview(selfButton_);
}

void GlobalButton::panGestureActionWithPan(const std::shared_ptr<kit::PanGestureRecognizer>& pan)
{
    if (hasSelected_ || !pan)
        return;
    switch (pan->state()) {
    case kit::GestureState::began:
        if (auto parent = superview())
            parent->bringSubviewToFront(shared_from_this());
        break;
    case kit::GestureState::changed: {
        const kit::Point t = pan->translationInView(this);
        setFrame({x() + t.x, y() + t.y, buttonSide, buttonSide});
        // Zeroing the translation makes the next event report only the movement since this one;
        // otherwise earlier movement would be added to the frame again.
        pan->setTranslation({0, 0}, this);
        break;
    }
    case kit::GestureState::ended: {
        const kit::Rect f = frame();
        const kit::Rect& s = superFrame_;
        // In an area 375 wide with a margin of 10 this is 315. Positions beyond either margin are
        // pulled back first; the rest go by the left edge, not the centre: 200 snaps to 315, 180
        // snaps to 10.
        const double rightEdge = s.width() - spacing_ - buttonSide;
        double newX;
        if (f.minX() > rightEdge)
            newX = rightEdge;
        else if (f.minX() < spacing_)
            newX = spacing_;
        else if (s.width() - f.minX() < f.minX())
            newX = rightEdge;
        else
            newX = spacing_;
        // Leaves 20 points below the button. In an area 667 high the limit is 597, so a drop at
        // 640 ends at 597, and one above spacingY_ comes down to it.
        const double bottomEdge = s.height() - 70;
        const double newY = f.minY() > bottomEdge ? bottomEdge : std::max(f.minY(), spacingY_);
        kit::View::animate(snapDuration, [&] { setFrame({newX, newY, f.width(), f.height()}); });
        break;
    }
    default: break;
    }
    // Each state handled above arrives here as well. After a changed event the translation was
    // just zeroed, so the transform shifts nothing.
    const kit::Point t = pan->translationInView(this);
    setTransform(kit::Transform::translation(t.x, t.y));
}

void GlobalButton::homeButtonClick()
{
    showSelf();
    // The local pointer keeps the delegate alive through the call; when it has already gone, the
    // tap only closes the panel.
    auto delegate = delegate_.lock();
    kit::View::animate(animationDuration, [&] {
        if (delegate)
            delegate->goBackHome();
    });
}

void GlobalButton::refButtonClick()
{
    showSelf();
    auto delegate = delegate_.lock();
    kit::View::animate(animationDuration, [&] {
        if (delegate)
            delegate->reload();
    });
}

void GlobalButton::showSubButtons()
{
    if (hasSelected_)
        return;
    auto window = appWindow_.lock();
    if (!window) {
        kit::log::warn("GlobalButton: there is no application window to open the panel in");
        return;
    }
    // Set only after the window check, because a refused opening has no showSelf to clear it and
    // the button would stay blocked.
    hasSelected_ = true;
    setHidden(true);
    // The mark layer goes in first, so the panel lies above it and its sub-buttons get their taps.
    window->addSubview(markView_);
    window->addSubview(subButtonsView_);
    const double buttonX = x();
    const double buttonY = y();
    // The panel starts exactly over the hidden button, so the animation appears to grow out of it.
    subButtonsView_->setFrame({buttonX, buttonY, buttonSide, buttonSide});
    setupSubButtons(subButtonsView_);
    // The panel grows upwards, its bottom staying at the button's bottom: y = 300 gives 180 to
    // 350. Near the top the limit moves it down instead: y = 60 counts as 140 and gives 20 to 190.
    const double top = std::max(buttonY, 140.0);

    kit::View::animate(animationDuration, [&] {
        markView_->setAlpha(1);
        homeButton_->setFrame({0, 9, buttonSide, buttonSide});
        lineView_->setFrame({4, homeButton_->maxY() + 4, 42, 1});
        refButton_->setFrame({0, homeButton_->maxY() + 9, buttonSide, buttonSide});
        selfButton_->setFrame({0, panelHeight - buttonSide, buttonSide, buttonSide});
        subButtonsView_->setFrame({buttonX, top - panelHeight + buttonSide, buttonSide, panelHeight});
    });
}

// Does not look at hasSelected_, so removeFromSuperview can call it with the panel closed; the
// frames are then set and the removals find nothing in the window.
void GlobalButton::showSelf()
{
    // The mark layer and the panel belong to the window while open; they must leave it even if the
    // button is gone by the time the animation ends.
    std::weak_ptr<GlobalButton> weakSelf = std::static_pointer_cast<GlobalButton>(shared_from_this());
    std::weak_ptr<kit::View> weakMark = markView_;
    std::weak_ptr<kit::View> weakPanel = subButtonsView_;
    kit::View::animate(
        animationDuration,
        [&] {
            markView_->setAlpha(0);
            homeButton_->setFrame({0, 0, buttonSide, buttonSide});
            refButton_->setFrame({0, 0, buttonSide, buttonSide});
            selfButton_->setFrame({0, 0, buttonSide, buttonSide});
            lineView_->setFrame({4, 25, 42, 1});
            subButtonsView_->setFrame({x(), y(), buttonSide, buttonSide});
        },
        [weakSelf, weakMark, weakPanel](bool) {
            if (auto self = weakSelf.lock()) {
                // The button reappears only now, when the panel has shrunk to its place, so the
                // two are not seen side by side.
                self->setHidden(false);
                self->hasSelected_ = false;
            }
            if (auto mark = weakMark.lock())
                mark->removeFromSuperview();
            if (auto panel = weakPanel.lock())
                panel->removeFromSuperview();
        });
}

void GlobalButton::removeFromSuperview()
{
    // Comes before the removal because showSelf needs a living owner, and the window's reference
    // may be the last one.
    showSelf();
    kit::View::removeFromSuperview();
}
