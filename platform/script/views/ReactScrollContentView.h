#pragma once

#include "platform/script/views/ReactView.h"

namespace kit {

// React Native's RCTScrollContentView: the one child of a scroll view, laid out by the UI manager; its
// size is the scroll view's content size. Main thread only.
class ReactScrollContentView : public ReactView {
public:
    static std::shared_ptr<ReactScrollContentView> create(int reactTag);

    void layoutSubviews() override;
    void didMoveToSuperview() override;

private:
    ReactScrollContentView() : ReactView("RCTScrollContentView") {}
    void tellScrollView();
};

}  // namespace kit
