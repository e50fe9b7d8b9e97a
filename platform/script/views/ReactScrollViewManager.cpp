#include "platform/script/views/ReactScrollViewManager.h"


#include "platform/foundation/Log.h"
#include "platform/script/views/ReactScrollView.h"

namespace kit {

std::shared_ptr<View> ReactScrollViewManager::createView(int tag, const ViewEventSink& events)
{
    return ReactScrollView::create(tag, events);
}

void ReactScrollViewManager::setProps(View& view, const Value& props)
{
    if (auto* scroll = dynamic_cast<ReactScrollView*>(&view))
        scroll->updateProps(props);
}

void ReactScrollViewManager::setChildren(View& view, const std::vector<std::shared_ptr<View>>& children)
{
    if (auto* scroll = dynamic_cast<ReactScrollView*>(&view))
        scroll->setReactChildren(children);
}

void ReactScrollViewManager::command(View& view, const Value& command, const Value& arguments)
{
    // ScrollViewCommands' order, for a command sent by number.
    static const std::vector<std::string> names = {"flashScrollIndicators", "scrollTo", "scrollToEnd", "zoomToRect"};
    const std::string name = commandName(command, names);
    auto* scroll = dynamic_cast<ReactScrollView*>(&view);
    if (name.empty() || !scroll) {
        log::warn("RCTScrollView: view {} has no command {}; ignored", view.tag(), toJSON(command));
        return;
    }
    scroll->command(name, arguments);
}

}  // namespace kit
