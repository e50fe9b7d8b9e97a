#include "platform/gtk/GtkTextInput.h"

#include <gtk/gtk.h>

#include <cmath>
#include <string>

#include "platform/foundation/Unique.h"
#include "platform/gtk/GtkPointerEvents.h"
#include "platform/ui/TextInputClient.h"
#include "platform/ui/Window.h"

namespace kit::gtk {
namespace {

TextInputClient* clientOf(const std::shared_ptr<Window>& window)
{
    return window ? dynamic_cast<TextInputClient*>(window->firstResponder().get()) : nullptr;
}

GtkInputPurpose purposeOf(TextInputTraits::Purpose purpose)
{
    switch (purpose) {
    case TextInputTraits::Purpose::number: return GTK_INPUT_PURPOSE_NUMBER;
    case TextInputTraits::Purpose::phone: return GTK_INPUT_PURPOSE_PHONE;
    case TextInputTraits::Purpose::email: return GTK_INPUT_PURPOSE_EMAIL;
    case TextInputTraits::Purpose::url: return GTK_INPUT_PURPOSE_URL;
    case TextInputTraits::Purpose::password: return GTK_INPUT_PURPOSE_PASSWORD;
    case TextInputTraits::Purpose::pin: return GTK_INPUT_PURPOSE_PIN;
    case TextInputTraits::Purpose::text: break;
    }
    return GTK_INPUT_PURPOSE_FREE_FORM;
}

void committed(GtkIMContext*, const char* text, gpointer)
{
    if (auto window = Window::keyWindow(); window && text)
        window->insertText(text);
}

void preeditChanged(GtkIMContext* context, gpointer)
{
    auto window = Window::keyWindow();
    if (!window)
        return;
    char* text = nullptr;
    int cursor = 0;
    gtk_im_context_get_preedit_string(context, &text, nullptr, &cursor);
    const Unique<char, g_free> owned(text);
    const std::string preedit = text ? text : "";
    // GTK counts the cursor in characters.
    const char* at = g_utf8_offset_to_pointer(preedit.c_str(), std::clamp<long>(cursor, 0, g_utf8_strlen(preedit.c_str(), -1)));
    window->setMarkedText(preedit, static_cast<std::size_t>(at - preedit.c_str()));
}

}  // namespace

GtkTextInput::GtkTextInput(GtkWidget* canvas, std::function<double()> fitScale)
    : canvas_(canvas)
    , fitScale_(std::move(fitScale))
    , context_(gtk_im_multicontext_new())
    , keys_(nullptr)
    , focusWatch_(nullptr)
{
    gtk_im_context_set_client_widget(context_, canvas_);
    g_signal_connect(context_, "commit", G_CALLBACK(committed), nullptr);
    g_signal_connect(context_, "preedit-changed", G_CALLBACK(preeditChanged), nullptr);

    // What the input method does not take (backspace, arrows, Enter outside a composition) edits.
    keys_ = gtk_event_controller_key_new();
    gtk_event_controller_key_set_im_context(GTK_EVENT_CONTROLLER_KEY(keys_), context_);
    g_signal_connect(keys_, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType modifiers,
                                                        gpointer) -> gboolean {
        auto window = Window::keyWindow();
        return window && window->sendEditingKey(GtkPointerEvents::keyPressOf(keyval, modifiers)) ? TRUE : FALSE;
    }), nullptr);
    gtk_widget_add_controller(canvas_, keys_);

    // The input method composes only while the canvas has the keyboard.
    focusWatch_ = gtk_event_controller_focus_new();
    g_signal_connect_swapped(focusWatch_, "enter", G_CALLBACK(+[](GtkTextInput* self) { self->firstResponderChanged(); }), this);
    g_signal_connect_swapped(focusWatch_, "leave", G_CALLBACK(+[](GtkTextInput* self) { self->focus(false); }), this);
    gtk_widget_add_controller(canvas_, focusWatch_);
}

GtkTextInput::~GtkTextInput()
{
    gtk_widget_remove_controller(canvas_, focusWatch_);
    gtk_widget_remove_controller(canvas_, keys_);
    gtk_im_context_set_client_widget(context_, nullptr);
    g_object_unref(context_);
}

void GtkTextInput::focus(bool in)
{
    if (in == focused_)
        return;
    focused_ = in;
    if (in) {
        gtk_im_context_focus_in(context_);
    } else {
        gtk_im_context_reset(context_);
        gtk_im_context_focus_out(context_);
    }
}

void GtkTextInput::firstResponderChanged()
{
    auto window = Window::keyWindow();
    TextInputClient* client = clientOf(window);
    if (!client) {
        focus(false);
        return;
    }
    const TextInputTraits traits = client->textInputTraits();
    int hints = GTK_INPUT_HINT_NONE;
    if (!traits.autoCorrect)
        hints |= GTK_INPUT_HINT_NO_SPELLCHECK | GTK_INPUT_HINT_NO_EMOJI;
    else if (traits.multiline)
        hints |= GTK_INPUT_HINT_SPELLCHECK;
    g_object_set(context_, "input-purpose", purposeOf(traits.purpose), "input-hints", hints, nullptr);
    // A new field starts without the last one's composition.
    gtk_im_context_reset(context_);
    focus(gtk_widget_has_focus(canvas_));
    lastCaret_[0] = -1;
    followCaret();
}

void GtkTextInput::followCaret()
{
    auto window = Window::keyWindow();
    auto* client = clientOf(window);
    if (!client || !focused_)
        return;
    const auto* view = dynamic_cast<const View*>(client);
    if (!view)
        return;
    const double fit = fitScale_();
    const Rect caret = view->convertRectTo(client->caretRect(), nullptr);
    const int area[4] = {static_cast<int>(std::lround(caret.minX() * fit)), static_cast<int>(std::lround(caret.minY() * fit)),
                         std::max(1, static_cast<int>(std::lround(caret.width() * fit))),
                         std::max(1, static_cast<int>(std::lround(caret.height() * fit)))};
    if (std::equal(std::begin(area), std::end(area), std::begin(lastCaret_)))
        return;
    std::copy(std::begin(area), std::end(area), std::begin(lastCaret_));
    const GdkRectangle rectangle{area[0], area[1], area[2], area[3]};
    gtk_im_context_set_cursor_location(context_, &rectangle);
}

}  // namespace kit::gtk
