#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {

// The general pasteboard, as UIPasteboard's generalPasteboard: the text the user copies and pastes
// between apps. The GTK backend puts the display's clipboard in its place when it opens the display
// (setGeneralPasteboard); until then, and in runs without a display (headless runs, unit tests), the
// general pasteboard keeps its text in this process. Main thread only.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

    static std::shared_ptr<Pasteboard> generalPasteboard();
    // Null puts the in-process pasteboard back.
    static void setGeneralPasteboard(std::shared_ptr<Pasteboard> pasteboard);

    // Holds this text from now on, in place of whatever the pasteboard held.
    virtual void setString(const std::string& text) = 0;
    // completion runs once, on the main thread and never inside the call: with the text the
    // pasteboard holds, or none when it holds no text or could not be read.
    virtual void readString(std::function<void(std::optional<std::string>)> completion) = 0;

protected:
    Pasteboard() = default;
};

}  // namespace kit
