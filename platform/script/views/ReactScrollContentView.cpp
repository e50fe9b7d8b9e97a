#include "platform/script/views/ReactScrollContentView.h"

#include "platform/ui/ScrollView.h"

namespace kit {

std::shared_ptr<ReactScrollContentView> ReactScrollContentView::create(int reactTag)
{
    std::shared_ptr<ReactScrollContentView> view(new ReactScrollContentView);
    view->initWithFrame({});
    view->setTag(reactTag);
    return view;
}

// A layout pass follows every change of size.
void ReactScrollContentView::layoutSubviews()
{
    ReactView::layoutSubviews();
    tellScrollView();
}

void ReactScrollContentView::didMoveToSuperview()
{
    tellScrollView();
}

void ReactScrollContentView::tellScrollView()
{
    if (auto scroll = std::dynamic_pointer_cast<ScrollView>(superview()))
        scroll->setContentSize(bounds().size);
}

}  // namespace kit
