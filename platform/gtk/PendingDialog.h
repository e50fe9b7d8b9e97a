#pragma once

#include <webkit/webkit.h>

#include <optional>
#include <string>
#include <utility>

namespace kit::gtk {

// A page script's alert, confirm or prompt that the page waits on. Closed once, with the answer given
// or, when there is none, as dismissed. Held by the page's state and by the client's handler. Main
// thread.
class PendingDialog {
public:
    explicit PendingDialog(WebKitScriptDialog* dialog) : dialog_(webkit_script_dialog_ref(dialog)) {}
    ~PendingDialog() { close(false, std::nullopt); }
    PendingDialog(const PendingDialog&) = delete;
    PendingDialog& operator=(const PendingDialog&) = delete;

    void close(bool accepted, const std::optional<std::string>& text)
    {
        WebKitScriptDialog* dialog = std::exchange(dialog_, nullptr);
        if (!dialog)
            return;
        switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(dialog, accepted);
            break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            if (accepted && text)
                webkit_script_dialog_prompt_set_text(dialog, text->c_str());
            break;
        default:
            break;
        }
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
    }
    bool closed() const { return dialog_ == nullptr; }

private:
    WebKitScriptDialog* dialog_;
};

}  // namespace kit::gtk
