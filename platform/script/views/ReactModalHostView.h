#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/script/views/ReactView.h"
#include "platform/script/views/ViewManager.h"

namespace kit {

class ViewController;

// React Native's RCTModalHostView, under Modal.js. Where it is mounted it takes no room; its React
// child, the modal's content, is shown over everything in the window, in a controller of its own
// presented over the window's top presented controller, while the view is in a window and visible.
// animationType 'slide' brings the content up from the bottom, 'fade' fades it in, 'none' (the
// default) shows it at once; it leaves the same way when visible turns false, and at once when the
// view leaves the window (the script unmounted it). transparent, or presentationStyle
// 'overFullScreen', leaves what is under it on screen; the sheet styles are full screen on a phone.
// The script hears topShow once the content is in, topDismiss once it went because visible turned
// false, topRequestClose when Escape is pressed while it is up, and topOrientationChange
// ({orientation: 'portrait' | 'landscape'}) as it comes and each time the window turns. The UI
// manager lays the content out at the window's size and watches the touches on it. supportedOrientations
// and the Android-only props change nothing here. Main thread only.
class ReactModalHostView : public ReactView {
public:
    static std::shared_ptr<ReactModalHostView> create(int reactTag, ViewEventSink events);
    ~ReactModalHostView() override;

    // The React children: Modal.js gives one, the content.
    void setContent(const std::vector<std::shared_ptr<View>>& children);
    // The whole-window view the content is shown in.
    std::shared_ptr<View> contentContainer() const;
    bool isPresented() const { return presented_; }
    // Told the content container's size each time it is laid out at a new one.
    void setContentSizeObserver(std::function<void(const Size&)> observer);

    void didMoveToWindow() override;

protected:
    void applyProp(const std::string& name, const Value& value) override;
    void propsDidChange() override;

private:
    enum class Animation { none, slide, fade };

    explicit ReactModalHostView(ViewEventSink events);
    // Presents or dismisses the content as visible and the window say.
    void updatePresentation();
    void present();
    void dismiss(bool animated, bool tellScript);
    void containerDidLayout(const Size& size);

    ViewEventSink events_;
    std::shared_ptr<ViewController> controller_;
    std::function<void(const Size&)> sizeObserver_;
    Animation animation_ = Animation::none;
    bool visible_ = true;
    // visible turned false since the presentation was last brought up to date.
    bool visibleTurnedOff_ = false;
    bool overFullScreen_ = false;
    bool presented_ = false;
    std::optional<bool> toldLandscape_;
};

}  // namespace kit
