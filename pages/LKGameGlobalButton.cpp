/*
 * Builds the blue game button and supplies the looks in which it differs from its base class.
 */
#include "pages/LKGameGlobalButton.h"

#include "common/Colors.h"

std::shared_ptr<LKGameGlobalButton> LKGameGlobalButton::create(const kit::Rect& frame, const kit::Rect& superFrame)
{
    // The constructor is protected, so std::make_shared could not call it.
    std::shared_ptr<LKGameGlobalButton> button(new LKGameGlobalButton);
    button->initWithFrame(frame, superFrame);
    return button;
}

std::string LKGameGlobalButton::faceImageName() const
{
    return "blue_btn";
}

kit::Color LKGameGlobalButton::panelColor() const
{
    return colorFromHex("#455F98", 0.58);
}

kit::FontPtr LKGameGlobalButton::homeTitleFont() const
{
    return kit::Font::systemFont(14);
}
