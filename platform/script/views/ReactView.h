#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/AttributedText.h"
#include "platform/ui/View.h"

namespace kit {

// A native view of the script layer's screens, as React Native's RCTView: its background, borders and
// corners (each side and corner on its own), opacity, clipping, transform, z-index, pointer events
// and hit slop, and what identifies it to scripts that drive the app (view name, testID, nativeID,
// accessibility label). The views of the other view names build on it. Main thread only.
class ReactView : public View {
public:
    static std::shared_ptr<ReactView> create(int reactTag, std::string viewName);

    int reactTag() const { return tag(); }
    const std::string& viewName() const { return viewName_; }
    // The props as they stand after every change so far.
    const Value& props() const { return props_; }
    // Applies the changed props: the view's own, then those the subclass knows (applyProp).
    void updateProps(const Value& changed);
    double zIndex() const { return zIndex_; }
    // Where layout put it, before its transform.
    void setLaidOutFrame(const Rect& frame);

    // What scripts that drive the app see of it: view name, testID, nativeID, accessibility label.
    virtual Value description() const;

    std::shared_ptr<View> hitTest(const Point& point) override;
    bool pointInside(const Point& point) const override;
    void draw(Painter& painter) const override;

protected:
    ReactView(std::string viewName);
    // A prop the base does not handle; `value` is null when it was removed.
    virtual void applyProp(const std::string& /*name*/, const Value& /*value*/) {}
    // Called once after the props of one update are applied.
    virtual void propsDidChange() {}

private:
    void applyAppearance();
    void applyTransform();

    std::string viewName_;
    Value props_ = Value::object();
    double zIndex_ = 0;
    std::string pointerEvents_ = "auto";
    // Extra room around the view that still takes its touches.
    double slopTop_ = 0, slopLeft_ = 0, slopBottom_ = 0, slopRight_ = 0;
    // Drawn by draw() when the sides or corners differ; otherwise the layer has them.
    std::optional<Color> background_;
    CornerRadii radii_;
    BorderSides borders_;
    bool customBox_ = false;
};

}  // namespace kit
