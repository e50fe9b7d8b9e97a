/*
 * Numbers for device and interface orientations, masks of allowed orientations, and status bar
 * looks. An interface orientation's value is also its bit position in the mask, which maskOf
 * relies on, so the two enums must change together.
 */
#pragma once

namespace kit {

// The phone's values, so code reads like the behaviour it implements.
enum UIDeviceOrientation : long {
    UIDeviceOrientationUnknown = 0,
    UIDeviceOrientationPortrait = 1,
    UIDeviceOrientationPortraitUpsideDown = 2,
    UIDeviceOrientationLandscapeLeft = 3,
    UIDeviceOrientationLandscapeRight = 4,
};

// Left and right are swapped against the device values, because the interface turns opposite to
// the device: device left and interface right are both 3. Converting by name instead of by number
// would turn the screen upside down.
enum UIInterfaceOrientation : long {
    UIInterfaceOrientationUnknown = 0,
    UIInterfaceOrientationPortrait = 1,
    UIInterfaceOrientationPortraitUpsideDown = 2,
    UIInterfaceOrientationLandscapeLeft = 4,
    UIInterfaceOrientationLandscapeRight = 3,
};

enum UIInterfaceOrientationMask : unsigned long {
    UIInterfaceOrientationMaskPortrait = 1 << 1,
    UIInterfaceOrientationMaskPortraitUpsideDown = 1 << 2,
    UIInterfaceOrientationMaskLandscapeRight = 1 << 3,
    UIInterfaceOrientationMaskLandscapeLeft = 1 << 4,
    UIInterfaceOrientationMaskLandscape = (1 << 3) | (1 << 4),
    UIInterfaceOrientationMaskAll = (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4),
    UIInterfaceOrientationMaskAllButUpsideDown = (1 << 1) | (1 << 3) | (1 << 4),
};

inline bool isLandscape(UIInterfaceOrientation orientation)
{
    return orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight;
}

inline unsigned long maskOf(UIInterfaceOrientation orientation)
{
    // LandscapeLeft is 4, giving 1 << 4 = 16, its mask value. Unknown needs its own case: shifting
    // by 0 would give 1, a bit that no mask contains.
    return orientation == UIInterfaceOrientationUnknown ? 0 : 1ul << orientation;
}

enum UIStatusBarStyle : long {
    UIStatusBarStyleDefault = 0,
    UIStatusBarStyleLightContent = 1,
    UIStatusBarStyleDarkContent = 3,
};

enum UIStatusBarAnimation : long {
    UIStatusBarAnimationNone = 0,
    UIStatusBarAnimationFade = 1,
    UIStatusBarAnimationSlide = 2,
};

}  // namespace kit
