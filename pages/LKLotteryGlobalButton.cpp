/*
 * Builds the red lottery button and supplies its face image, panel colour and title font to the
 * base class.
 */
#include "pages/LKLotteryGlobalButton.h"

#include "common/Colors.h"
#include "common/Theme.h"

std::shared_ptr<LKLotteryGlobalButton> LKLotteryGlobalButton::create(const kit::Rect& frame, const kit::Rect& superFrame)
{
    std::shared_ptr<LKLotteryGlobalButton> button(new LKLotteryGlobalButton);
    // Set up only once fully constructed, so virtual calls reach this class's overrides.
    button->initWithFrame(frame, superFrame);
    return button;
}

std::string LKLotteryGlobalButton::faceImageName() const
{
    return "red_btn";
}

kit::Color LKLotteryGlobalButton::panelColor() const
{
    return colorFromHex("#F14F51", 0.33);
}

kit::FontPtr LKLotteryGlobalButton::homeTitleFont() const
{
    return lightFont14();
}
