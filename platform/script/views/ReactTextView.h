#pragma once

#include "platform/script/views/ReactView.h"

namespace kit {

// React Native's RCTText: a paragraph of nested spans, laid out by the UI manager (which measured it)
// and drawn inside the view's padding and border. Main thread only.
class ReactTextView : public ReactView {
public:
    static std::shared_ptr<ReactTextView> create(int reactTag);

    // The insets are the padding and border the paragraph sits inside.
    void setText(AttributedText text, double top, double left, double bottom, double right);
    const AttributedText& text() const { return text_; }
    // The spans' text, one after another.
    std::string plainText() const;

    Value description() const override;
    void draw(Painter& painter) const override;

private:
    ReactTextView() : ReactView("RCTText") {}

    AttributedText text_;
    double top_ = 0, left_ = 0, bottom_ = 0, right_ = 0;
};

}  // namespace kit
