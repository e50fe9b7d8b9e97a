#include "platform/script/views/ReactSwitch.h"

#include "platform/foundation/Log.h"
#include "platform/script/views/PropValues.h"
#include "platform/ui/Switch.h"

namespace kit {
namespace {

// The first of the props named that holds a colour.
std::optional<Color> colorOf(const Value& props, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (const auto found = props.find(name); found != props.end())
            if (const auto color = PropValues::color(*found))
                return color;
    return std::nullopt;
}

}  // namespace

std::shared_ptr<ReactSwitch> ReactSwitch::create(int reactTag, ViewEventSink events)
{
    std::shared_ptr<ReactSwitch> view(new ReactSwitch(std::move(events)));
    view->initWithFrame({});
    view->setTag(reactTag);
    view->setUp();
    return view;
}

ReactSwitch::ReactSwitch(ViewEventSink events)
    : ReactView("RCTSwitch")
    , events_(std::move(events))
{
}

void ReactSwitch::setUp()
{
    switch_ = Switch::create();
    addSubview(switch_);
    std::weak_ptr<ReactSwitch> weak = std::static_pointer_cast<ReactSwitch>(shared_from_this());
    switch_->addAction(
        [weak](Control&) {
            if (auto self = weak.lock())
                self->flipped();
        },
        ControlEvent::valueChanged);
}

void ReactSwitch::layoutSubviews()
{
    ReactView::layoutSubviews();
    switch_->setFrame({0, 0, bounds().width(), bounds().height()});
}

void ReactSwitch::applyProp(const std::string& name, const Value& value)
{
    // Only a value the script changed moves the thumb: props sent again for other reasons must not undo a flip
    // the script has yet to answer.
    if (name != "value")
        return;
    const auto on = PropValues::boolean(value);
    if (!on && !value.is_null())
        log::warn("RCTSwitch {}: value is {}, not a boolean; taken as false", reactTag(), toJSON(value));
    if (on.value_or(false) != switch_->isOn())
        switch_->setOn(on.value_or(false), true);
}

void ReactSwitch::propsDidChange()
{
    const Value& all = props();
    const auto disabled = all.find("disabled");
    switch_->setEnabled(!(disabled != all.end() && PropValues::boolean(*disabled).value_or(false)));
    switch_->setOnTintColor(colorOf(all, {"onTintColor", "trackColorForTrue"}));
    switch_->setTintColor(colorOf(all, {"tintColor", "trackColorForFalse"}));
    switch_->setThumbTintColor(colorOf(all, {"thumbTintColor", "thumbColor"}));
}

void ReactSwitch::setValue(const Value& arguments)
{
    const auto on = arguments.is_array() && !arguments.empty() ? PropValues::boolean(arguments[0]) : std::nullopt;
    if (!on) {
        log::warn("RCTSwitch {}: setValue wants [boolean], got {}; ignored", reactTag(), toJSON(arguments));
        return;
    }
    if (*on != switch_->isOn())
        switch_->setOn(*on, true);
}

void ReactSwitch::flipped()
{
    if (events_)
        events_(reactTag(), "topChange", {{"value", switch_->isOn()}, {"target", reactTag()}});
}

Value ReactSwitch::description() const
{
    Value description = ReactView::description();
    description["value"] = switch_->isOn();
    return description;
}

}  // namespace kit
