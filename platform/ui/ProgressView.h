#pragma once

#include <memory>

#include "platform/foundation/Timer.h"
#include "platform/ui/View.h"

namespace kit {

// A thin bar showing progress from 0 to 1 over a track.
class ProgressView : public View {
public:
    static std::shared_ptr<ProgressView> create(const Rect& frame = {});

    double progress() const { return progress_; }
    // Animated changes glide over 0.25 seconds; what is drawn follows drawnProgress().
    void setProgress(double progress, bool animated = false);
    double drawnProgress() const { return drawn_; }
    Color progressTintColor() const { return progressColor_; }
    void setProgressTintColor(Color color);
    Color trackTintColor() const { return trackColor_; }
    void setTrackTintColor(Color color);

    Size intrinsicContentSize() const override { return {-1, 2}; }
    void draw(Painter& painter) const override;

    static constexpr double animationDuration = 0.25;

protected:
    ProgressView() = default;

private:
    double progress_ = 0;
    double drawn_ = 0;
    Color progressColor_{0, 0.478, 1, 1};
    Color trackColor_{0.9, 0.9, 0.9, 1};
    Timer glide_;
};

}  // namespace kit
