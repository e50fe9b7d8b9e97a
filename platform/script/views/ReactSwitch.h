#pragma once

#include <memory>

#include "platform/script/views/ReactView.h"
#include "platform/script/views/ViewManager.h"

namespace kit {

class Switch;

// React Native's RCTSwitch: a kit switch filling it, with the props Switch.js sends for ios (value,
// disabled, onTintColor and tintColor for the track on and off, thumbTintColor; ios_backgroundColor
// arrives as the base view's background). When the user flips it the script hears topChange with the
// new value; the script then keeps it or sets it back (the setValue command, or the value prop).
// Main thread only.
class ReactSwitch : public ReactView {
public:
    static std::shared_ptr<ReactSwitch> create(int reactTag, ViewEventSink events);

    const std::shared_ptr<Switch>& control() const { return switch_; }
    // The setValue command, with its arguments: [value].
    void setValue(const Value& arguments);

    Value description() const override;
    void layoutSubviews() override;

protected:
    void applyProp(const std::string& name, const Value& value) override;
    void propsDidChange() override;

private:
    explicit ReactSwitch(ViewEventSink events);
    void setUp();
    void flipped();

    ViewEventSink events_;
    std::shared_ptr<Switch> switch_;
};

}  // namespace kit
