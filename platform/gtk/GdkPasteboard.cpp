#include "platform/gtk/GdkPasteboard.h"

#include <gtk/gtk.h>

#include <utility>

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Unique.h"

namespace kit::gtk {
namespace {

using ErrorRef = Unique<GError, g_error_free>;
using TextRef = Unique<char, g_free>;

// One read in flight: freed by its callback, which GIO calls exactly once, cancelled or not.
struct PendingRead {
    std::function<void(std::optional<std::string>)> completion;
    GRef<GCancellable> cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
    Timer deadline;
};

}  // namespace

std::shared_ptr<GdkPasteboard> GdkPasteboard::create()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return nullptr;
    return std::shared_ptr<GdkPasteboard>(new GdkPasteboard(GRef<GdkClipboard>::retain(gdk_display_get_clipboard(display))));
}

void GdkPasteboard::setString(const std::string& text)
{
    gdk_clipboard_set_text(clipboard_.get(), text.c_str());
}

void GdkPasteboard::readString(std::function<void(std::optional<std::string>)> completion)
{
    auto pending = std::make_unique<PendingRead>();
    pending->completion = std::move(completion);
    pending->deadline = MainQueue::after(readTimeoutSeconds, [cancellable = pending->cancellable] {
        log::warn("clipboard: the app holding the clipboard did not hand over its text within {} s; read as empty",
                  readTimeoutSeconds);
        g_cancellable_cancel(cancellable.get());
    });
    GCancellable* cancellable = pending->cancellable.get();
    // The callback runs on the main context, which is the main queue's, never inside this call.
    gdk_clipboard_read_text_async(
        clipboard_.get(), cancellable,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<PendingRead> pending(static_cast<PendingRead*>(data));
            pending->deadline.cancel();
            GError* raw = nullptr;
            const TextRef text(gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, &raw));
            const ErrorRef error(raw);
            if (error && !g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
                log::info("clipboard: no text to read ({})", error->message);
            pending->completion(text ? std::optional<std::string>(text.get()) : std::nullopt);
        },
        pending.release());
}

}  // namespace kit::gtk
