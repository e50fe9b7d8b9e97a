#include "platform/script/views/ReactRefreshControl.h"

#include "platform/foundation/Log.h"
#include "platform/script/views/PropValues.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"

namespace kit {
namespace {

constexpr double spinnerDiameter = 20;
constexpr double titleHeight = 16;
constexpr double titleGap = 4;
constexpr Color defaultColor{0.5, 0.5, 0.5, 1};

using PropValues::prop;

}  // namespace

std::shared_ptr<ReactRefreshControl> ReactRefreshControl::create(int reactTag, ViewEventSink events)
{
    std::shared_ptr<ReactRefreshControl> view(new ReactRefreshControl(std::move(events)));
    view->initWithFrame({});
    view->setTag(reactTag);
    view->setUp();
    return view;
}

ReactRefreshControl::ReactRefreshControl(ViewEventSink events)
    : ReactView("RCTRefreshControl")
    , events_(std::move(events))
{
}

void ReactRefreshControl::setUp()
{
    // Still while pulled, so the user sees what a pull will do; turning while it refreshes.
    spinner_ = ActivityIndicatorView::create();
    spinner_->setHidesWhenStopped(false);
    spinner_->setColor(defaultColor);
    addSubview(spinner_);
    title_ = Label::create();
    title_->setFont(Font::systemFont(12));
    title_->setTextAlignment(TextAlignment::center);
    title_->setTextColor(defaultColor);
    title_->setUserInteractionEnabled(false);
    addSubview(title_);
}

void ReactRefreshControl::applyProp(const std::string& name, const Value& value)
{
    if (name != "refreshing")
        return;
    const auto refreshing = PropValues::boolean(value);
    if (!refreshing && !value.is_null())
        log::warn("RCTRefreshControl {}: refreshing is {}, not a boolean; taken as false", reactTag(), toJSON(value));
    setRefreshing(refreshing.value_or(false));
}

void ReactRefreshControl::propsDidChange()
{
    const Value& all = props();
    spinner_->setColor(PropValues::color(prop(all, "tintColor")).value_or(defaultColor));
    const auto title = PropValues::text(prop(all, "title"));
    title_->setText(title && !title->empty() ? title : std::nullopt);
    title_->setTextColor(PropValues::color(prop(all, "titleColor")).value_or(defaultColor));
    setNeedsLayout();
}

void ReactRefreshControl::layoutSubviews()
{
    ReactView::layoutSubviews();
    // The band ends where the content begins; with a title, the spinner makes room for it below.
    const bool titled = title_->text().has_value();
    const double block = spinnerDiameter + (titled ? titleGap + titleHeight : 0);
    const double top = -height + (height - block) / 2;
    spinner_->setFrame({(bounds().width() - spinnerDiameter) / 2, top, spinnerDiameter, spinnerDiameter});
    title_->setHidden(!titled);
    title_->setFrame({0, top + spinnerDiameter + titleGap, bounds().width(), titleHeight});
}

void ReactRefreshControl::setRefreshing(bool refreshing)
{
    if (refreshing == refreshing_)
        return;
    refreshing_ = refreshing;
    if (refreshing)
        spinner_->startAnimating();
    else
        spinner_->stopAnimating();
    if (refreshingChanged_)
        refreshingChanged_();
}

void ReactRefreshControl::beginRefreshingFromPull()
{
    if (refreshing_)
        return;
    setRefreshing(true);
    if (events_)
        events_(reactTag(), "topRefresh", {{"target", reactTag()}});
}

void ReactRefreshControl::setNativeRefreshing(const Value& arguments)
{
    const auto refreshing
        = arguments.is_array() && !arguments.empty() ? PropValues::boolean(arguments[0]) : std::nullopt;
    if (!refreshing) {
        log::warn("RCTRefreshControl {}: setNativeRefreshing wants [boolean], got {}; ignored", reactTag(),
                  toJSON(arguments));
        return;
    }
    setRefreshing(*refreshing);
}

Value ReactRefreshControl::description() const
{
    Value description = ReactView::description();
    description["refreshing"] = refreshing_;
    return description;
}

}  // namespace kit
