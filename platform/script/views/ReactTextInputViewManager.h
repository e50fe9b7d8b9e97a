#pragma once

#include <string>

#include "platform/script/views/ViewManager.h"

namespace kit {

// RCTSinglelineTextInputView's and RCTMultilineTextInputView's manager: makes ReactTextInputViews,
// gives them their props and follows TextInput's commands (focus, blur, setTextAndSelection), by name
// or by their place in that list. Main thread only.
class ReactTextInputViewManager : public ViewManager {
public:
    explicit ReactTextInputViewManager(std::string viewName) : viewName_(std::move(viewName)) {}

    std::shared_ptr<View> createView(int tag, const ViewEventSink& events) override;
    void setProps(View& view, const Value& props) override;
    // A text input draws its own text: its React children (spans of its value) have no views here.
    void setChildren(View&, const std::vector<std::shared_ptr<View>>&) override {}
    void command(View& view, const Value& command, const Value& arguments) override;

private:
    std::string viewName_;
};

}  // namespace kit
