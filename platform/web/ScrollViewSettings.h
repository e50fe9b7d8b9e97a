#pragma once

namespace kit {

enum UIScrollViewContentInsetAdjustmentBehavior : long {
    UIScrollViewContentInsetAdjustmentAutomatic = 0,
    UIScrollViewContentInsetAdjustmentScrollableAxes = 1,
    UIScrollViewContentInsetAdjustmentNever = 2,
    UIScrollViewContentInsetAdjustmentAlways = 3,
};

enum UIScrollViewKeyboardDismissMode : long {
    UIScrollViewKeyboardDismissModeNone = 0,
    UIScrollViewKeyboardDismissModeOnDrag = 1,
    UIScrollViewKeyboardDismissModeInteractive = 2,
};

// The scrolling settings of a web view's page. The desktop engine scrolls its own way; these are kept
// so the pages' set-up reads as on the phone, and scrollEnabled is honoured by the engine.
struct ScrollViewSettings {
    bool bounces = true;
    bool scrollEnabled = true;
    UIScrollViewContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior = UIScrollViewContentInsetAdjustmentAutomatic;
    UIScrollViewKeyboardDismissMode keyboardDismissMode = UIScrollViewKeyboardDismissModeNone;
};

}  // namespace kit
