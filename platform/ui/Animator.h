#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"

namespace kit {

// Runs View::animate: records what a change block does to each view, then moves what is drawn
// from the old values to the new ones on the main queue's clock. Main thread only.
class Animator {
public:
    static Animator& shared();

    void animate(double duration, double delay, const std::function<void()>& changes,
                 std::function<void(bool)> completion);
    // Called by a view before it changes an animatable value.
    void willChange(View& view);
    size_t runningAnimations() const { return tracks_.size(); }

private:
    struct Group {
        std::function<void(bool)> completion;
    };
    struct Track {
        std::weak_ptr<View> view;
        View::Presentation from;
        View::Presentation to;
        double start;
        double duration;
        std::shared_ptr<Group> group;
    };
    struct Captured {
        std::weak_ptr<View> view;
        View* key;
        View::Presentation from;
    };

    void tick();
    void finishGroup(const std::shared_ptr<Group>& group);
    void endTrack(size_t index);
    static void settle(const std::shared_ptr<Group>& group);

    std::vector<std::vector<Captured>> recording_;
    std::vector<Track> tracks_;
    Timer ticker_;
};

}  // namespace kit
