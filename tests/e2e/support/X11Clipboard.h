#pragma once

#include <memory>
#include <optional>
#include <string>

typedef struct _XDisplay Display;

namespace kit::testing {

// Another app on the test's X display, copying to and pasting from the CLIPBOARD selection in UTF-8
// text, as a desktop app does. Its connection is served from the main loop (a GLib watch on its
// socket), so the program's clipboard and this app answer each other while a test waits. Main thread.
class X11Clipboard {
public:
    // Empty when the display cannot be opened.
    static std::unique_ptr<X11Clipboard> open();
    ~X11Clipboard();
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    // Takes the clipboard with this text, handing it to whoever asks until another app takes it.
    void copy(const std::string& text);
    // Whether this app still holds the clipboard.
    bool ownsClipboard() const;
    // Asks the clipboard's holder for its text; pasted() has it once the answer is in.
    void paste();
    // The answer to the last paste(): none until it arrives, "" when the holder had no text.
    const std::optional<std::string>& pasted() const { return pasted_; }

private:
    explicit X11Clipboard(Display* display);
    // Handles every event that has arrived.
    void serve();
    void answer(const void* request);

    Display* display_;
    unsigned long window_ = 0;
    unsigned int watch_ = 0;
    std::string copied_;
    std::optional<std::string> pasted_;
};

}  // namespace kit::testing
