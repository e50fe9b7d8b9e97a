#pragma once

#include <memory>
#include <string>

#include "pages/GlobalButton.h"

// The floating button of game pages: blue, on a blue panel that also closes when tapped outside its
// sub-buttons. Made by the game page's web container, which becomes its delegate and calls
// applySpacing right after; the application window holds it from creation. Main thread only.
class LKGameGlobalButton : public GlobalButton {
public:
    static std::shared_ptr<LKGameGlobalButton> create(const kit::Rect& frame, const kit::Rect& superFrame);

protected:
    LKGameGlobalButton() = default;
    std::string faceImageName() const override;
    kit::Color panelColor() const override;
    bool panelClosesOnTap() const override { return true; }
    kit::FontPtr homeTitleFont() const override;
};
