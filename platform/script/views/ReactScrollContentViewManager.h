#pragma once

#include "platform/script/views/ViewManager.h"

namespace kit {

// RCTScrollContentView's manager: makes ReactScrollContentViews and gives them their props; their
// children are their subviews, as a plain view's. Main thread only.
class ReactScrollContentViewManager : public ViewManager {
public:
    std::shared_ptr<View> createView(int tag, const ViewEventSink& events) override;
    void setProps(View& view, const Value& props) override;
};

}  // namespace kit
