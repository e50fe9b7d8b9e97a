#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace kit {

class ViewController;

// The root of a view tree: holds the root controller's view, takes touches and knows when it must be
// drawn again. The GTK presenter and the tests feed touches through sendTouch(). Main thread only.
class Window : public View {
public:
    static std::shared_ptr<Window> create(const Rect& frame);

    std::shared_ptr<ViewController> rootViewController() const { return rootViewController_; }
    void setRootViewController(std::shared_ptr<ViewController> controller);
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    static std::shared_ptr<Window> keyWindow();
    // The controller an alert goes over: the top of what the key window presents; none without one.
    static std::shared_ptr<ViewController> topPresentedController();

    // One finger: began, moved…, ended or cancelled, at a point in window coordinates.
    void sendTouch(TouchPhase phase, const Point& point);

    // The mouse wheel or touchpad at a point in window coordinates: offered to the deepest view under
    // it, then to each superview, until one uses it; whether one did.
    bool sendScroll(const Point& point, const Point& delta);

    // While `view` is in this window, keys go to it before anything else; the latest taker first.
    void takeKeys(const std::shared_ptr<View>& view);
    // Hands the key to the latest taker still in the window: whether it used it.
    bool sendKey(const KeyPress& press);

    // The view being edited (View::becomeFirstResponder), and what reaches it: the input method's
    // committed and composed text, and the editing keys the input method left (sendEditingKey:
    // whether it used the key).
    std::shared_ptr<View> firstResponder() const { return firstResponder_.lock(); }
    void setFirstResponder(const std::shared_ptr<View>& view);
    void insertText(const std::string& text);
    void setMarkedText(const std::string& text, std::size_t cursor);
    bool sendEditingKey(const KeyPress& press);
    // Told whenever another view (or none) becomes the first responder, or the one there changes its
    // traits: the presenter points the input method at it.
    void setFirstResponderObserver(std::function<void()> observer) { firstResponderObserver_ = std::move(observer); }
    void firstResponderTraitsChanged();

    // Something on screen changed; the presenter redraws once per turn of the main loop.
    void invalidate();
    bool needsDisplay() const { return needsDisplay_; }
    void didDisplay() { needsDisplay_ = false; }
    void setDisplayObserver(std::function<void()> observer) { displayObserver_ = std::move(observer); }

    // The edges the phone's hardware and bars cover: set from the device profile for the current
    // orientation.
    EdgeInsets safeAreaInsets() const { return safeAreaInsets_; }
    void setSafeAreaInsets(const EdgeInsets& insets);

    void layoutSubviews() override;
    void viewWillLeaveWindow(View& view);

protected:
    Window() = default;
    bool isWindow() const override { return true; }

private:
    struct Sequence {
        Touch touch;
        std::shared_ptr<View> view;
        std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
        bool viewCancelled = false;
    };

    void beginSequence(const Point& point);
    void deliver(TouchPhase phase);
    void takeover(GestureRecognizer& winner);
    void endSequence();

    std::shared_ptr<ViewController> rootViewController_;
    std::optional<Sequence> sequence_;
    std::vector<std::weak_ptr<View>> keyTakers_;
    std::weak_ptr<View> firstResponder_;
    std::function<void()> firstResponderObserver_;
    bool needsDisplay_ = true;
    EdgeInsets safeAreaInsets_;
    std::function<void()> displayObserver_;
};

}  // namespace kit
