#pragma once

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace kit {

// The phone's control states; several can hold at once.
enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1 << 0,
    ControlStateDisabled = 1 << 1,
    ControlStateSelected = 1 << 2,
};

enum class ControlEvent { touchDown, touchUpInside, touchUpOutside, touchCancel, valueChanged };

// A view that tracks a touch sequence and sends target-actions: touch-up-inside when the finger
// lifts within reach of the control. Main thread only.
class Control : public View {
public:
    // Targets are held weakly; a gone target's action is skipped. As on the phone, adding the same
    // target and action for the same event again changes nothing.
    template <typename Target, typename Sender>
    void addTarget(const std::shared_ptr<Target>& target, void (Target::*action)(const std::shared_ptr<Sender>&),
                   ControlEvent event)
    {
        std::weak_ptr<Target> weak = target;
        addTargetAction(
            {target.get(), keyOf(action)},
            [weak, action](Control& sender) {
                if (auto strong = weak.lock())
                    ((*strong).*action)(std::static_pointer_cast<Sender>(sender.shared_from_this()));
            },
            event);
    }
    template <typename Target>
    void addTarget(const std::shared_ptr<Target>& target, void (Target::*action)(), ControlEvent event)
    {
        std::weak_ptr<Target> weak = target;
        addTargetAction(
            {target.get(), keyOf(action)},
            [weak, action](Control&) {
                if (auto strong = weak.lock())
                    ((*strong).*action)();
            },
            event);
    }
    void addAction(std::function<void(Control&)> action, ControlEvent event);
    void sendActionsForControlEvent(ControlEvent event);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    unsigned state() const;

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

    // How far outside its bounds a lifting finger still counts as inside, as on the phone.
    static constexpr double trackingSlop = 70;

protected:
    Control() = default;
    virtual void stateDidChange() { setNeedsDisplay(); }
    // Whether the finger is within trackingSlop of the bounds.
    bool withinReach(const Touch& touch) const;

private:
    // Which target and member function an action calls, to recognise the same one added again.
    struct TargetKey {
        const void* target;
        std::string action;
        friend bool operator==(const TargetKey&, const TargetKey&) = default;
    };
    template <typename Method>
    static std::string keyOf(Method method)
    {
        std::string bytes(sizeof(method), '\0');
        std::memcpy(bytes.data(), &method, sizeof(method));
        return bytes;
    }
    void addTargetAction(TargetKey key, std::function<void(Control&)> action, ControlEvent event);

    struct Action {
        ControlEvent event;
        std::function<void(Control&)> run;
        std::optional<TargetKey> key;
    };
    std::vector<Action> actions_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
};

}  // namespace kit
