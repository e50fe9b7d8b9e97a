#pragma once

#include "platform/script/views/ViewManager.h"

namespace kit {

// RCTImageView's manager: makes ReactImageViews on the shared PictureLoader and gives them their
// props. Main thread only.
class ReactImageViewManager : public ViewManager {
public:
    std::shared_ptr<View> createView(int tag, const ViewEventSink& events) override;
    void setProps(View& view, const Value& props) override;
};

}  // namespace kit
