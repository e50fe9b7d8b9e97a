#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/ContentMode.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Key.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/layout/Constraint.h"

namespace kit {

class ConstraintMaker;
class GestureRecognizer;
class Painter;
class Window;

// A rectangle of the retained view tree, in points. Parents own their subviews; the superview is
// held weakly. Main thread only. Made through create(); subclasses follow the same pattern and run
// their set-up after construction, once the view can hand out references to itself.
class View : public std::enable_shared_from_this<View> {
public:
    static std::shared_ptr<View> create(const Rect& frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Geometry. The frame is derived from centre, bounds size and transform.
    Rect frame() const;
    void setFrame(const Rect& frame);
    Rect bounds() const { return bounds_; }
    void setBounds(const Rect& bounds);
    Point center() const { return center_; }
    void setCenter(const Point& center);
    Transform transform() const { return transform_; }
    void setTransform(const Transform& transform);

    // Shorthand for one component of the frame or the centre; writing keeps the rest.
    double x() const { return frame().minX(); }
    double y() const { return frame().minY(); }
    double width() const { return frame().width(); }
    double height() const { return frame().height(); }
    double centerX() const { return center_.x; }
    double centerY() const { return center_.y; }
    double maxX() const { return frame().maxX(); }
    double maxY() const { return frame().maxY(); }
    void setX(double x);
    void setY(double y);
    void setWidth(double width);
    void setHeight(double height);
    void setCenterX(double centerX);
    void setCenterY(double centerY);

    // Appearance.
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    std::optional<Color> backgroundColor() const { return layer_.backgroundColor; }
    void setBackgroundColor(std::optional<Color> color);
    bool clipsToBounds() const { return layer_.masksToBounds; }
    void setClipsToBounds(bool clips);
    // Changes to the layer take effect at the next redraw; call setNeedsDisplay() after them.
    Layer& layer() { return layer_; }
    const Layer& layer() const { return layer_; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    // How content is placed when the bounds change; pictures use it to place themselves.
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // The tree.
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, size_t index);
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    virtual void removeFromSuperview();
    std::shared_ptr<Window> window() const;
    bool isDescendantOf(const View& ancestor) const;

    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}

    // Layout. A pass resolves the subviews' constraints to frames, then runs layoutSubviews.
    void setNeedsLayout();
    void layoutIfNeeded();
    virtual void layoutSubviews();
    // The size the content wants; a negative component means it has no preference.
    virtual Size intrinsicContentSize() const { return {-1, -1}; }
    virtual Size sizeThatFits(const Size& size) const;
    void sizeToFit();

    // Constraints (equalities only; see ConstraintMaker). make adds, remake replaces every constraint
    // made by make or remake, update changes the constant of the matching constraint (or adds it).
    void makeConstraints(const std::function<void(ConstraintMaker&)>& block);
    void remakeConstraints(const std::function<void(ConstraintMaker&)>& block);
    void updateConstraints(const std::function<void(ConstraintMaker&)>& block);
    const std::vector<Constraint>& constraints() const { return constraints_; }
    LayoutAnchor leftAnchor() { return anchor(LayoutAttribute::left); }
    LayoutAnchor rightAnchor() { return anchor(LayoutAttribute::right); }
    LayoutAnchor topAnchor() { return anchor(LayoutAttribute::top); }
    LayoutAnchor bottomAnchor() { return anchor(LayoutAttribute::bottom); }
    LayoutAnchor centerXAnchor() { return anchor(LayoutAttribute::centerX); }
    LayoutAnchor centerYAnchor() { return anchor(LayoutAttribute::centerY); }
    LayoutAnchor widthAnchor() { return anchor(LayoutAttribute::width); }
    LayoutAnchor heightAnchor() { return anchor(LayoutAttribute::height); }

    // Coordinates. A null view means the window's coordinates.
    Point convertPointTo(const Point& point, const View* view) const;
    Point convertPointFrom(const Point& point, const View* view) const;
    Rect convertRectTo(const Rect& rect, const View* view) const;

    // Touches. hitTest takes a point in this view's coordinates and finds the deepest visible,
    // interactive view under it.
    virtual std::shared_ptr<View> hitTest(const Point& point);
    virtual bool pointInside(const Point& point) const;
    virtual void touchesBegan(const Touch&) {}
    virtual void touchesMoved(const Touch&) {}
    virtual void touchesEnded(const Touch&) {}
    virtual void touchesCancelled(const Touch&) {}
    // The mouse wheel or touchpad over this view, in points the content would move by (positive
    // rightwards and downwards through it); true when the view used it, else it goes to the superview.
    virtual bool scrollWheel(const Point& /*delta*/) { return false; }
    // A key for a view that took the keyboard (Window::takeKeys); true when the view used it.
    virtual bool keyPressed(const KeyPress&) { return false; }

    // Editing. The window's first responder is the view that takes typed text; one that can is a
    // TextInputClient. Becoming it resigns the one before; leaving the window resigns it.
    virtual bool canBecomeFirstResponder() const { return false; }
    bool becomeFirstResponder();
    void resignFirstResponder();
    bool isFirstResponder() const;

    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestureRecognizers_; }

    // Animates the frame, centre, bounds, transform and alpha changes made inside `changes`
    // (ease in and out, on the main queue's clock). The model values change at once; what is drawn
    // follows. completion(finished) runs on the main queue when the animation's time is up, also when
    // a later animation has taken over the view meanwhile (that one then moves it from where it is).
    static void animate(double duration, const std::function<void()>& changes,
                        std::function<void(bool)> completion = {});
    static void animate(double duration, double delay, const std::function<void()>& changes,
                        std::function<void(bool)> completion = {});

    // What is drawn now: the model values, or an animation's in-between ones.
    struct Presentation {
        Point center;
        Size size;
        Transform transform;
        double alpha = 1;
        Rect frame() const;
    };
    Presentation presentation() const;
    void setPresentation(std::optional<Presentation> presentation);

    // Drawing: backgrounds, corners and clipping are the renderer's; draw() adds the content.
    virtual void draw(Painter& painter) const;
    void setNeedsDisplay();

protected:
    View() = default;
    // The frame initialiser; subclasses call it from their create() before their own set-up.
    void initWithFrame(const Rect& frame);
    LayoutAnchor anchor(LayoutAttribute attribute);
    // Told after the view became or stopped being its window's first responder.
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
    virtual bool isWindow() const { return false; }

private:
    friend class Window;
    void recordForAnimation();
    // A point of this view's bounds in its superview's coordinates, and back.
    Point pointInSuperview(const Point& point) const;
    Point pointFromSuperview(const Point& point) const;
    void willChangeWindow();
    void notifyMovedToWindow();
    void setSuperviewLink(const std::shared_ptr<View>& superview);
    void detachSubview(size_t index);

    Point center_;
    Rect bounds_;
    Transform transform_;
    double alpha_ = 1;
    bool hidden_ = false;
    Layer layer_;
    bool userInteractionEnabled_ = true;
    int tag_ = 0;
    ContentMode contentMode_ = ContentMode::scaleToFill;
    bool needsLayout_ = true;

    std::weak_ptr<View> superview_;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<Constraint> constraints_;
    std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers_;
    std::optional<Presentation> presentation_;
};

using ViewPtr = std::shared_ptr<View>;

}  // namespace kit
