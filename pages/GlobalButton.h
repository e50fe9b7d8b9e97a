#pragma once

#include <memory>
#include <string>

#include "pages/GlobalButtonDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

// The floating control button of a full-screen web page: 50 points square, it floats in the
// application window, can be dragged and snaps to the nearer side when let go, and on a tap opens a
// panel with a home and a refresh sub-button, which it reports to its delegate. It adds itself to the
// window when made, so the window owns it (besides the page that made it) until the page calls
// removeFromSuperview. LKGameGlobalButton and LKLotteryGlobalButton share all of it and differ only in
// the look given by the hooks at the end. Main thread only.
class GlobalButton : public kit::View {
public:
    std::shared_ptr<GlobalButtonDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<GlobalButtonDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<kit::Window> appWindow() const { return appWindow_.lock(); }
    const kit::Rect& superFrame() const { return superFrame_; }
    bool hasSelected() const { return hasSelected_; }
    const std::shared_ptr<kit::View>& subButtonsView() const { return subButtonsView_; }

    const std::shared_ptr<kit::Button>& markView() const { return markView_; }
    const std::shared_ptr<kit::Button>& homeButton() const { return homeButton_; }
    const std::shared_ptr<kit::ImageView>& lineView() const { return lineView_; }
    const std::shared_ptr<kit::Button>& refButton() const { return refButton_; }
    const std::shared_ptr<kit::Button>& selfButton() const { return selfButton_; }
    double spacing() const { return spacing_; }
    double spacingY() const { return spacingY_; }

    // Keeps a wider margin from the side edges on a notched phone whose status bar is hidden, then
    // moves the button to the right edge, or to the left margin when it is not right of the area's x.
    virtual void applySpacing(bool statusBarHidden);
    virtual void homeButtonClick();
    virtual void refButtonClick();
    // Opens the panel; does nothing while it is open or closing.
    virtual void showSubButtons();
    // Closes the panel, in any state.
    virtual void showSelf();
    // Closes the panel and leaves the window at once; the mark layer and the panel follow when the
    // closing animation ends.
    void removeFromSuperview() override;

protected:
    GlobalButton() = default;
    // Of `frame` only x (which side) and y are used. Adds the button to the application window.
    void initWithFrame(const kit::Rect& frame, const kit::Rect& superFrame);
    // Fills the panel each time it opens; every sub-button starts folded at the panel's origin.
    virtual void setupSubButtons(const std::shared_ptr<kit::View>& panel);
    virtual void panGestureActionWithPan(const std::shared_ptr<kit::PanGestureRecognizer>& pan);

    // The variant's look.
    virtual std::string faceImageName() const = 0;
    virtual kit::Color panelColor() const = 0;
    // Whether the panel is a button that closes on a tap outside the sub-buttons.
    virtual bool panelClosesOnTap() const = 0;
    virtual kit::FontPtr homeTitleFont() const = 0;

private:
    std::weak_ptr<GlobalButtonDelegate> delegate_;
    // The window owns the button, so the link back is weak.
    std::weak_ptr<kit::Window> appWindow_;
    std::shared_ptr<kit::Button> markView_ = kit::Button::create();
    kit::Rect superFrame_;
    bool hasSelected_ = false;
    std::shared_ptr<kit::View> subButtonsView_;
    std::shared_ptr<kit::Button> homeButton_ = kit::Button::create();
    std::shared_ptr<kit::ImageView> lineView_ = kit::ImageView::create(kit::Image::named("web_line"));
    std::shared_ptr<kit::Button> refButton_ = kit::Button::create();
    std::shared_ptr<kit::Button> selfButton_ = kit::Button::create();
    double spacing_ = 10;
    double spacingY_ = 0;
};
