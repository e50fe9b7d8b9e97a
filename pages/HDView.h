#pragma once

#include <memory>

#include "platform/ui/View.h"

// A view that builds its content once, in setupUI, right after it is made from a frame.
class HDView : public kit::View {
public:
    static std::shared_ptr<HDView> create(const kit::Rect& frame);

    // Builds the view's content; does nothing here.
    virtual void setupUI() {}

protected:
    HDView() = default;
    // The frame initialiser: the view's own, then setupUI once.
    void initWithFrame(const kit::Rect& frame);
};
