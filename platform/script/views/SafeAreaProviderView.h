#pragma once

#include <optional>

#include "platform/script/views/ReactView.h"
#include "platform/script/views/ViewManager.h"
#include "platform/ui/Geometry.h"

namespace kit {

// react-native-safe-area-context's RNCSafeAreaProvider: tells the script, as "topInsetsChange", how much
// of the view the screen's notch and home indicator cover and where the view is in the window, each time
// either changes. Main thread only.
class SafeAreaProviderView : public ReactView {
public:
    static std::shared_ptr<SafeAreaProviderView> create(int reactTag, ViewEventSink events);
    void layoutSubviews() override;

private:
    explicit SafeAreaProviderView(ViewEventSink events);

    ViewEventSink events_;
    std::optional<std::pair<EdgeInsets, Rect>> told_;
};

}  // namespace kit
