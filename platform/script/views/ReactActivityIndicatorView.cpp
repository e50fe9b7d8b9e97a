#include "platform/script/views/ReactActivityIndicatorView.h"

#include "platform/foundation/Log.h"
#include "platform/script/views/PropValues.h"
#include "platform/ui/ActivityIndicatorView.h"

namespace kit {
namespace {

constexpr double smallDiameter = 20;
constexpr double largeDiameter = 36;
// ActivityIndicator.js's grey, for a script that sends no colour.
constexpr Color defaultColor{0.6, 0.6, 0.6, 1};

using PropValues::prop;

}  // namespace

std::shared_ptr<ReactActivityIndicatorView> ReactActivityIndicatorView::create(int reactTag)
{
    std::shared_ptr<ReactActivityIndicatorView> view(new ReactActivityIndicatorView);
    view->initWithFrame({});
    view->setTag(reactTag);
    view->setUp();
    return view;
}

ReactActivityIndicatorView::ReactActivityIndicatorView()
    : ReactView("RCTActivityIndicatorView")
{
}

void ReactActivityIndicatorView::setUp()
{
    spinner_ = ActivityIndicatorView::create();
    spinner_->setColor(defaultColor);
    addSubview(spinner_);
    // Animating unless told otherwise, as the component's defaults say.
    propsDidChange();
}

void ReactActivityIndicatorView::propsDidChange()
{
    const Value& all = props();
    const Value& size = prop(all, "size");
    const auto sizeName = PropValues::text(size).value_or("small");
    if (sizeName != "small" && sizeName != "large")
        log::warn("RCTActivityIndicatorView {}: size is {}, not \"small\" or \"large\"; drawn small", reactTag(),
                  toJSON(size));
    diameter_ = sizeName == "large" ? largeDiameter : smallDiameter;
    spinner_->setColor(PropValues::color(prop(all, "color")).value_or(defaultColor));
    spinner_->setHidesWhenStopped(PropValues::boolean(prop(all, "hidesWhenStopped")).value_or(true));
    if (PropValues::boolean(prop(all, "animating")).value_or(true))
        spinner_->startAnimating();
    else
        spinner_->stopAnimating();
    // The view itself hides with its spinner, over whatever `display` said.
    if (spinner_->isHidden())
        setHidden(true);
    setNeedsLayout();
}

void ReactActivityIndicatorView::layoutSubviews()
{
    ReactView::layoutSubviews();
    spinner_->setFrame({(bounds().width() - diameter_) / 2, (bounds().height() - diameter_) / 2, diameter_, diameter_});
}

Value ReactActivityIndicatorView::description() const
{
    Value description = ReactView::description();
    description["animating"] = spinner_->isAnimating();
    return description;
}

}  // namespace kit
