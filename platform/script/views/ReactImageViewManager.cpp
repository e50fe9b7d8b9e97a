#include "platform/script/views/ReactImageViewManager.h"

#include "platform/script/views/ReactImageView.h"

namespace kit {

std::shared_ptr<View> ReactImageViewManager::createView(int tag, const ViewEventSink& events)
{
    return ReactImageView::create(tag, events);
}

void ReactImageViewManager::setProps(View& view, const Value& props)
{
    if (auto* image = dynamic_cast<ReactImageView*>(&view))
        image->updateProps(props);
}

}  // namespace kit
