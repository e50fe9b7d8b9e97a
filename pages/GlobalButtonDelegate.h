#pragma once

// Hears the floating button's home and refresh sub-buttons. The button sends both without asking,
// so every delegate implements both. Held weakly by the button; called on the main thread.
class GlobalButtonDelegate {
public:
    virtual ~GlobalButtonDelegate() = default;
    virtual void goBackHome() = 0;
    virtual void reload() = 0;
};
