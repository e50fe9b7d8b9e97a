#pragma once

#include <memory>
#include <string>

#include "pages/GlobalButton.h"

// The floating button of lottery and sports pages: red, on a red panel that is a plain view, so a tap
// outside its sub-buttons does nothing. Made by the page's web container, which becomes its delegate;
// the application window holds it from creation. Main thread only.
class LKLotteryGlobalButton : public GlobalButton {
public:
    static std::shared_ptr<LKLotteryGlobalButton> create(const kit::Rect& frame, const kit::Rect& superFrame);

protected:
    LKLotteryGlobalButton() = default;
    std::string faceImageName() const override;
    kit::Color panelColor() const override;
    bool panelClosesOnTap() const override { return false; }
    kit::FontPtr homeTitleFont() const override;
};
