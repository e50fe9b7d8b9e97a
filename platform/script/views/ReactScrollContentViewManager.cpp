#include "platform/script/views/ReactScrollContentViewManager.h"

#include "platform/script/views/ReactScrollContentView.h"

namespace kit {

std::shared_ptr<View> ReactScrollContentViewManager::createView(int tag, const ViewEventSink&)
{
    return ReactScrollContentView::create(tag);
}

void ReactScrollContentViewManager::setProps(View& view, const Value& props)
{
    if (auto* content = dynamic_cast<ReactScrollContentView*>(&view))
        content->updateProps(props);
}

}  // namespace kit
