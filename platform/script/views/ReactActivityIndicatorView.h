#pragma once

#include <memory>

#include "platform/script/views/ReactView.h"

namespace kit {

class ActivityIndicatorView;

// React Native's RCTActivityIndicatorView: a kit spinner, 20 points across for size "small" and 36 for
// "large", centred in it, in its `color`; it spins while `animating`, and when it is stopped and
// `hidesWhenStopped` it is hidden. Main thread only.
class ReactActivityIndicatorView : public ReactView {
public:
    static std::shared_ptr<ReactActivityIndicatorView> create(int reactTag);

    const std::shared_ptr<ActivityIndicatorView>& spinner() const { return spinner_; }

    Value description() const override;
    void layoutSubviews() override;

protected:
    void propsDidChange() override;

private:
    ReactActivityIndicatorView();
    void setUp();

    std::shared_ptr<ActivityIndicatorView> spinner_;
    double diameter_ = 20;
};

}  // namespace kit
