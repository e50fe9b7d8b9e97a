#include "platform/script/views/ReactTextView.h"

#include "platform/ui/Painter.h"

namespace kit {

std::shared_ptr<ReactTextView> ReactTextView::create(int reactTag)
{
    std::shared_ptr<ReactTextView> view(new ReactTextView);
    view->initWithFrame({});
    view->setTag(reactTag);
    return view;
}

void ReactTextView::setText(AttributedText text, double top, double left, double bottom, double right)
{
    text_ = std::move(text);
    top_ = top;
    left_ = left;
    bottom_ = bottom;
    right_ = right;
    setNeedsDisplay();
}

std::string ReactTextView::plainText() const
{
    std::string text;
    for (const auto& span : text_.spans)
        text += span.text;
    return text;
}

Value ReactTextView::description() const
{
    Value description = ReactView::description();
    description["text"] = plainText();
    return description;
}

void ReactTextView::draw(Painter& painter) const
{
    ReactView::draw(painter);
    if (text_.empty())
        return;
    const double width = bounds().width() - left_ - right_;
    const double height = bounds().height() - top_ - bottom_;
    if (width > 0 && height > 0)
        painter.drawAttributedText(text_, {left_, top_, width, height});
}

}  // namespace kit
