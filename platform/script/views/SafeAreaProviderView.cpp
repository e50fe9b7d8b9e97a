#include "platform/script/views/SafeAreaProviderView.h"

#include <algorithm>

#include "platform/ui/Screen.h"

namespace kit {

std::shared_ptr<SafeAreaProviderView> SafeAreaProviderView::create(int reactTag, ViewEventSink events)
{
    std::shared_ptr<SafeAreaProviderView> view(new SafeAreaProviderView(std::move(events)));
    view->initWithFrame({});
    view->setTag(reactTag);
    return view;
}

SafeAreaProviderView::SafeAreaProviderView(ViewEventSink events)
    : ReactView("RNCSafeAreaProvider")
    , events_(std::move(events))
{
}

void SafeAreaProviderView::layoutSubviews()
{
    ReactView::layoutSubviews();
    if (!window() || !events_)
        return;
    const Rect frame = convertRectTo(bounds(), nullptr);
    const Rect screen = Screen::mainScreen().bounds();
    const EdgeInsets screenInsets = Screen::mainScreen().safeAreaInsets();
    // What of the screen's insets falls on this view.
    const EdgeInsets insets{std::max(0.0, screenInsets.top - frame.minY()), std::max(0.0, screenInsets.left - frame.minX()),
                            std::max(0.0, frame.maxY() - (screen.maxY() - screenInsets.bottom)),
                            std::max(0.0, frame.maxX() - (screen.maxX() - screenInsets.right))};
    if (told_ && told_->first == insets && told_->second == frame)
        return;
    told_ = {insets, frame};
    events_(reactTag(), "topInsetsChange",
            {{"insets", {{"top", insets.top}, {"right", insets.right}, {"bottom", insets.bottom}, {"left", insets.left}}},
             {"frame", {{"x", frame.minX()}, {"y", frame.minY()}, {"width", frame.width()}, {"height", frame.height()}}}});
}

}  // namespace kit
