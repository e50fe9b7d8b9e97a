#pragma once

#include "platform/script/views/ViewManager.h"

namespace kit {

// RCTScrollView's manager: makes ReactScrollViews, gives them their props and React children, and
// hands them the script's commands, by name or by their place in ScrollView's list. Main thread only.
class ReactScrollViewManager : public ViewManager {
public:
    std::shared_ptr<View> createView(int tag, const ViewEventSink& events) override;
    void setProps(View& view, const Value& props) override;
    void setChildren(View& view, const std::vector<std::shared_ptr<View>>& children) override;
    void command(View& view, const Value& command, const Value& arguments) override;
};

}  // namespace kit
