#include "platform/script/views/ReactTextInputViewManager.h"

#include <vector>

#include "platform/foundation/Log.h"
#include "platform/script/views/PropValues.h"
#include "platform/script/views/ReactTextInputView.h"

namespace kit {

std::shared_ptr<View> ReactTextInputViewManager::createView(int tag, const ViewEventSink& events)
{
    return ReactTextInputView::create(tag, viewName_, events);
}

void ReactTextInputViewManager::setProps(View& view, const Value& props)
{
    if (auto* input = dynamic_cast<ReactTextInputView*>(&view))
        input->updateProps(props);
}

void ReactTextInputViewManager::command(View& view, const Value& command, const Value& arguments)
{
    static const std::vector<std::string> names = {"focus", "blur", "setTextAndSelection"};
    const std::string name = commandName(command, names);
    auto* input = dynamic_cast<ReactTextInputView*>(&view);
    if (!input || (name != "focus" && name != "blur" && name != "setTextAndSelection")) {
        log::warn("{}: view {} has no command {}; ignored", viewName_, view.tag(), toJSON(command));
        return;
    }
    if (name == "focus")
        return input->focus();
    if (name == "blur")
        return input->blur();
    const auto argument = [&](size_t index) { return arguments.is_array() && arguments.size() > index ? arguments[index] : Value(); };
    input->setTextAndSelection(static_cast<int>(PropValues::number(argument(0)).value_or(0)), argument(1),
                               static_cast<int>(PropValues::number(argument(2)).value_or(-1)),
                               static_cast<int>(PropValues::number(argument(3)).value_or(-1)));
}

}  // namespace kit
