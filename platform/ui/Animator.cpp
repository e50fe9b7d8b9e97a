#include "platform/ui/Animator.h"

#include <algorithm>

#include "platform/foundation/MainQueue.h"

namespace kit {
namespace {

constexpr double frameInterval = 1.0 / 60;

// Starts and ends with zero speed: p = 0.25 gives 0.15625, 0.5 gives 0.5 and 0.75 gives 0.84375. p
// must lie in 0 to 1, which the clamp in tick ensures.
double easeInOut(double p)
{
    return p * p * (3 - 2 * p);
}

double mix(double a, double b, double p)
{
    return a + (b - a) * p;
}

View::Presentation interpolate(const View::Presentation& a, const View::Presentation& b, double p)
{
    return {{mix(a.center.x, b.center.x, p), mix(a.center.y, b.center.y, p)},
            {mix(a.size.width, b.size.width, p), mix(a.size.height, b.size.height, p)},
            {mix(a.transform.a, b.transform.a, p), mix(a.transform.b, b.transform.b, p), mix(a.transform.c, b.transform.c, p),
             mix(a.transform.d, b.transform.d, p), mix(a.transform.tx, b.transform.tx, p), mix(a.transform.ty, b.transform.ty, p)},
            mix(a.alpha, b.alpha, p)};
}

bool same(const View::Presentation& a, const View::Presentation& b)
{
    return a.center == b.center && a.size == b.size && a.transform == b.transform && a.alpha == b.alpha;
}

View::Presentation modelOf(const View& view)
{
    return {view.center(), view.bounds().size, view.transform(), view.alpha()};
}

}  // namespace

Animator& Animator::shared()
{
    // Never destroyed: views and controllers the application object owns still use it while that
    // object goes at exit.
    static Animator& animator = *new Animator;
    return animator;
}

void Animator::willChange(View& view)
{
    if (recording_.empty())
        return;
    auto& captured = recording_.back();
    // Just the first report per view in a block counts, so from stays what was drawn before the
    // block touched it, however many values change after that.
    if (std::any_of(captured.begin(), captured.end(), [&](const Captured& c) { return c.key == &view; }))
        return;
    captured.push_back({view.weak_from_this(), &view, view.presentation()});
}

void Animator::animate(double duration, double delay, const std::function<void()>& changes,
                       std::function<void(bool)> completion)
{
    if (!ticker_.isValid() && !tracks_.empty()) {
        // The clock these ran on was replaced (tests swap main loops): nothing will end them now.
        for (const Track& stale : tracks_) {
            if (auto view = stale.view.lock())
                view->setPresentation(std::nullopt);
        }
        tracks_.clear();
    }
    recording_.emplace_back();
    if (changes)
        changes();
    // A nested animate call pushes and pops its own entry, so back() is this call's recording
    // again. A reference taken before the block could dangle once the vector grew.
    std::vector<Captured> captured = std::move(recording_.back());
    recording_.pop_back();

    auto group = std::make_shared<Group>();
    group->completion = std::move(completion);
    const double start = MainQueue::now() + std::max(delay, 0.0);
    const double length = std::max(duration, 0.0);
    bool animating = false;

    for (const Captured& change : captured) {
        auto view = change.view.lock();
        if (!view)
            continue;
        const View::Presentation to = modelOf(*view);
        // Skipping zero lengths also keeps tick from dividing by a zero duration.
        if (same(change.from, to) || length <= 0)
            continue;
        // The new animation takes over what is drawn, from where it is now; the earlier one still
        // completes at its own end, as on the phone.
        for (size_t i = 0; i < tracks_.size(); ++i) {
            if (tracks_[i].view.lock() == view) {
                tracks_.erase(tracks_.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        tracks_.push_back({view, change.from, to, start, length, group});
        // The model already holds the new values and tick skips a track until its start, so
        // without this a delayed animation would show its end first.
        view->setPresentation(change.from);
        animating = true;
    }

    if (!animating) {
        // Nothing to move: the completion still comes later, never inside the caller.
        MainQueue::async([group] { settle(group); });
        return;
    }
    MainQueue::after(std::max(delay, 0.0) + length, [this, group] { finishGroup(group); });
    if (!ticker_.isValid())
        ticker_ = MainQueue::every(frameInterval, [this] { tick(); });
}

void Animator::tick()
{
    const double now = MainQueue::now();
    for (const Track& track : tracks_) {
        auto view = track.view.lock();
        if (!view || now < track.start)
            continue;
        // With start 10.0, duration 0.4 and now 10.1, p is 0.25 and eases to 0.15625, so a move
        // from x = 0 to 100 draws at 15.625. A tick that comes after the end but before
        // finishGroup holds the final value.
        const double p = std::clamp((now - track.start) / track.duration, 0.0, 1.0);
        view->setPresentation(interpolate(track.from, track.to, easeInOut(p)));
    }
    if (tracks_.empty())
        ticker_.cancel();
}

void Animator::finishGroup(const std::shared_ptr<Group>& group)
{
    // Runs backwards because endTrack erases at i and shifts the later tracks down; going forwards
    // would skip the one after each erased track.
    for (size_t i = tracks_.size(); i-- > 0;) {
        if (tracks_[i].group == group)
            endTrack(i);
    }
    if (tracks_.empty())
        ticker_.cancel();
    // Comes last, so a completion that starts another animation finds the old tracks gone and can
    // start the ticker anew. A group whose tracks were all taken over still settles here.
    settle(group);
}

void Animator::endTrack(size_t index)
{
    Track track = std::move(tracks_[index]);
    tracks_.erase(tracks_.begin() + static_cast<std::ptrdiff_t>(index));
    if (auto view = track.view.lock())
        view->setPresentation(std::nullopt);
}

void Animator::settle(const std::shared_ptr<Group>& group)
{
    if (auto completion = std::move(group->completion))
        completion(true);
}

}  // namespace kit
