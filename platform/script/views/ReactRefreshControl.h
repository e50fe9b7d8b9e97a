#pragma once

#include <functional>
#include <memory>

#include "platform/script/views/ReactView.h"
#include "platform/script/views/ViewManager.h"

namespace kit {

class ActivityIndicatorView;
class Label;

// React Native's RCTRefreshControl, the first child of an RCTScrollView: a band `height` points tall
// just above the content, with a spinner in `tintColor` and the `title` under it in `titleColor`. The
// scroll view it is in shows the band when the content is pulled down, starts it refreshing when pulled
// far enough (the script hears topRefresh) and holds it in view while it refreshes; the script ends the
// refresh with `refreshing` false (or the setNativeRefreshing command). Its own frame is the UI
// manager's (no height); the band hangs above it. Main thread only.
class ReactRefreshControl : public ReactView {
public:
    static std::shared_ptr<ReactRefreshControl> create(int reactTag, ViewEventSink events);

    bool isRefreshing() const { return refreshing_; }
    // The user pulled it far enough: it refreshes and tells the script.
    void beginRefreshingFromPull();
    // The setNativeRefreshing command, with its arguments: [refreshing].
    void setNativeRefreshing(const Value& arguments);
    // Told whenever refreshing starts or ends: the scroll view it is in.
    void setRefreshingChanged(std::function<void()> changed) { refreshingChanged_ = std::move(changed); }
    const std::shared_ptr<ActivityIndicatorView>& spinner() const { return spinner_; }

    Value description() const override;
    void layoutSubviews() override;

    static constexpr double height = 60;

protected:
    void applyProp(const std::string& name, const Value& value) override;
    void propsDidChange() override;

private:
    explicit ReactRefreshControl(ViewEventSink events);
    void setUp();
    void setRefreshing(bool refreshing);

    ViewEventSink events_;
    std::shared_ptr<ActivityIndicatorView> spinner_;
    std::shared_ptr<Label> title_;
    bool refreshing_ = false;
    std::function<void()> refreshingChanged_;
};

}  // namespace kit
