#include "platform/ui/Pasteboard.h"

#include <utility>

#include "platform/foundation/MainQueue.h"

namespace kit {
namespace {

// The pasteboard of a run without a display: the text stays in this process.
class InProcessPasteboard : public Pasteboard {
public:
    void setString(const std::string& text) override { text_ = text; }
    void readString(std::function<void(std::optional<std::string>)> completion) override
    {
        MainQueue::async([completion = std::move(completion), text = text_] { completion(text); });
    }

private:
    std::optional<std::string> text_;
};

// Never destroyed: the display's clipboard let go of while exit() runs the static destructors could
// close a display whose server is gone, and GDK ends the process from there, inside exit().
std::shared_ptr<Pasteboard>& installed()
{
    static auto* pasteboard = new std::shared_ptr<Pasteboard>;
    return *pasteboard;
}

}  // namespace

std::shared_ptr<Pasteboard> Pasteboard::generalPasteboard()
{
    auto& pasteboard = installed();
    if (!pasteboard)
        pasteboard = std::make_shared<InProcessPasteboard>();
    return pasteboard;
}

void Pasteboard::setGeneralPasteboard(std::shared_ptr<Pasteboard> pasteboard)
{
    installed() = std::move(pasteboard);
}

}  // namespace kit
