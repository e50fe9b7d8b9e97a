#pragma once

#include <functional>
#include <memory>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkIMContext GtkIMContext;
typedef struct _GtkEventController GtkEventController;

namespace kit {
class Window;
}

namespace kit::gtk {

// Typing into kit's views through GTK's input methods: the canvas's keys pass the input method first,
// which commits text (a letter, a word of Chinese) and shows its composition; both go to the key
// window's first responder. The input method is pointed at the first responder: focused while there is
// one and the canvas has the keyboard, told its caret (so its candidate window sits beside it) and
// whether it is a password. Main thread only.
class GtkTextInput {
public:
    // `fitScale()`: canvas pixels per point of kit's window.
    GtkTextInput(GtkWidget* canvas, std::function<double()> fitScale);
    ~GtkTextInput();
    GtkTextInput(const GtkTextInput&) = delete;
    GtkTextInput& operator=(const GtkTextInput&) = delete;

    // Another first responder, or none, or other traits: focus, purpose and caret follow.
    void firstResponderChanged();
    // The caret may have moved (after each frame drawn).
    void followCaret();

private:
    void focus(bool in);

    GtkWidget* canvas_;
    std::function<double()> fitScale_;
    GtkIMContext* context_;
    GtkEventController* keys_;
    GtkEventController* focusWatch_;
    bool focused_ = false;
    int lastCaret_[4] = {-1, -1, -1, -1};
};

}  // namespace kit::gtk
