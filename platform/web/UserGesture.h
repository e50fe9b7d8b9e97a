#pragma once

namespace kit {

// Whether what the app is handling right now (a page's navigation being decided, a call from a page
// script) came from the user's own tap or key press rather than from a page script alone. The engine
// sets it around the handlers it calls; anything that acts outside the page (opening another app)
// asks it before acting on a page's say-so. Main thread.
bool isHandlingUserGesture();

class UserGestureScope {
public:
    explicit UserGestureScope(bool userGesture);
    ~UserGestureScope();
    UserGestureScope(const UserGestureScope&) = delete;
    UserGestureScope& operator=(const UserGestureScope&) = delete;

private:
    bool previous_;
};

}  // namespace kit
