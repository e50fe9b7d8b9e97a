#include "bench/LobbyWindow.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "bench/SpawnArguments.h"
#include "bench/WebBenchSupport.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Value.h"
#include "platform/gtk/GtkHostWindow.h"
#include "platform/script/ScriptBridge.h"
#include "platform/script/ScriptBridgeDelegate.h"
#include "platform/script/ScriptRootView.h"
#include "platform/script/views/ReactTextInputView.h"
#include "platform/script/views/ReactTextView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/e2e/support/X11Input.h"


namespace kit::bench {
namespace {

constexpr double startTimeoutSeconds = 30;

// When each value of each thing the benchmarks watch was first shown.
using ShownTimes = std::map<std::string, std::map<int, double>>;

std::optional<double> lookUp(const ShownTimes& shown, const std::string& what, int value)
{
    const auto thing = shown.find(what);
    if (thing == shown.end())
        return std::nullopt;
    const auto at = thing->second.find(value);
    return at == thing->second.end() ? std::nullopt : std::optional(at->second);
}

std::shared_ptr<ReactView> findTestID(const std::shared_ptr<View>& view, const std::string& testID)
{
    if (auto react = std::dynamic_pointer_cast<ReactView>(view);
        react && react->description().value("testID", "") == testID)
        return react;
    for (const auto& subview : view->subviews())
        if (auto found = findTestID(subview, testID))
            return found;
    return nullptr;
}

// The number at the end of a label ("Pressed 3").
int trailingNumber(const std::string& text)
{
    const auto space = text.rfind(' ');
    return space == std::string::npos ? -1 : std::atoi(text.c_str() + space + 1);
}

class LobbyBundle : public ScriptBridgeDelegate {
public:
    std::string sourceURLForBridge(const std::shared_ptr<ScriptBridge>&) override { return TALVENOR_BENCH_LOBBY; }
};

// The lobby on Talvenor's React Native host, in the presenter's window of this process.
class TalvenorLobby final : public LobbyWindow {
public:
    explicit TalvenorLobby(std::string& why)
    {
        const auto& setUp = WebBenchSetUp::shared();
        if (!setUp.skipped.empty()) {
            why = setUp.skipped;
            return;
        }
        if (!(user_ = testing::X11Input::open())) {
            why = "no XTEST on the display";
            return;
        }
        host_ = engine().hostWindow();
        host_->present();
        window_ = Window::create(Screen::mainScreen().bounds());
        bridge_ = ScriptBridge::create(bundle_, Value::object());
        auto root = ScriptRootView::create(bridge_, "TALVENOR", Value::object());
        root->setBackgroundColor(Color{1, 1, 1, 1});
        auto page = ViewController::create();
        page->setView(root);
        window_->setRootViewController(page);
        window_->makeKeyAndVisible();
        const double deadline = now() + startTimeoutSeconds;
        while (now() < deadline
               && !(shownAt("count", 0) && firstFrameAfter(frames_, *shownAt("count", 0))
                    && user_->windowOrigin("Talvenor")))
            pump(0.05);
        if (!shownAt("count", 0))
            why = "the lobby's first screen never came";
    }
    ~TalvenorLobby() override
    {
        *alive_ = false;
        heartbeat_.cancel();
        if (bridge_)
            bridge_->invalidate();
    }

    std::optional<Point> onScreen(const std::string& testID) override
    {
        const auto view = findTestID(window_, testID);
        const auto origin = user_->windowOrigin("Talvenor");
        if (!view || !origin)
            return std::nullopt;
        const Rect frame = view->convertRectTo(view->bounds(), nullptr);
        const double fit = host_->fitScale();
        return Point{origin->x + static_cast<int>(frame.midX() * fit),
                     origin->y + static_cast<int>(frame.midY() * fit)};
    }

    // Through the display server, as the peer's wheel turns.
    void turnTheWheel(const std::string& testID, bool down) override
    {
        const auto at = onScreen(testID);
        if (!at)
            return;
        user_->moveTo(static_cast<int>(at->x), static_cast<int>(at->y));
        user_->scroll(down);
    }

    void pump(double seconds) override
    {
        MainQueue::runUntil(
            [this] {
                observe();
                return false;
            },
            seconds);
    }

    void drawEveryFrame(bool every) override
    {
        const bool was = every_;
        every_ = every;
        if (every && !was)
            askForFrame();
    }
    void watchMainThread() override
    {
        heartbeat_ = MainQueue::every(0.005, [this] { beats_.push_back(now()); });
    }

    const std::vector<double>& frames() const override { return frames_; }
    std::optional<double> shownAt(const std::string& what, int value) const override
    {
        return lookUp(shown_, what, value);
    }
    double longestStall(double from, double to) const override { return longestGap(beats_, from, to); }
    double longestFrameGap(double from, double to) const override { return longestGap(frames_, from, to); }

private:
    // After each turn of the main loop: a frame painted since, and what the watched views show.
    void observe()
    {
        const double time = now();
        for (const auto drawn = host_->framesDrawn(); framesSeen_ < drawn; ++framesSeen_)
            frames_.push_back(time);
        const auto text = [this](const char* testID) {
            const auto view = std::dynamic_pointer_cast<ReactTextView>(watched(testID));
            return view ? trailingNumber(view->plainText()) : -1;
        };
        const auto field = std::dynamic_pointer_cast<ReactTextInputView>(watched("input"));
        record("count", text("count"), time);
        record("worked", text("worked"), time);
        record("text", field ? static_cast<int>(field->field()->text().size()) : -1, time);
    }
    // The view with that testID, found once and kept while it lives.
    std::shared_ptr<View> watched(const std::string& testID)
    {
        auto& kept = watched_[testID];
        auto view = kept.lock();
        if (!view && (view = findTestID(window_, testID)))
            kept = view;
        return view;
    }
    void record(const std::string& what, int value, double time)
    {
        if (value >= 0)
            shown_[what].emplace(value, time);
    }
    void askForFrame()
    {
        host_->afterNextFrame([this, alive = alive_] {
            if (*alive && every_)
                askForFrame();
        });
    }

    std::unique_ptr<testing::X11Input> user_;
    std::shared_ptr<gtk::GtkHostWindow> host_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<LobbyBundle> bundle_ = std::make_shared<LobbyBundle>();
    std::shared_ptr<ScriptBridge> bridge_;
    std::map<std::string, std::weak_ptr<View>> watched_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool every_ = false;
    Timer heartbeat_;
    std::uint64_t framesSeen_ = 0;
    std::vector<double> frames_;
    std::vector<double> beats_;
    ShownTimes shown_;
};

// The lobby on React Native for Web in the bare WebKitGTK window, a process of its own whose lines (see
// bench/bare/BareReactNativeWeb.cpp) a thread of this one reads.
class ReactNativeWebLobby final : public LobbyWindow {
public:
    ReactNativeWebLobby(bool everyFrame, const std::string& query, std::string& why)
    {
        if (!(user_ = testing::X11Input::open())) {
            why = "no XTEST on the display";
            return;
        }
        if (!spawn(everyFrame, query)) {
            why = "the bare React Native for Web window did not start";
            return;
        }
        reader_ = std::thread([this] { read(); });
        const double deadline = now() + startTimeoutSeconds;
        while (now() < deadline && !(ready() && user_->windowOrigin(title)))
            pump(0.05);
        if (!ready())
            why = "the page's first screen never came";
    }
    ~ReactNativeWebLobby() override
    {
        if (child_ > 0) {
            ::kill(child_, SIGTERM);
            ::waitpid(child_, nullptr, 0);
        }
        stop_ = true;
        if (reader_.joinable())
            reader_.join();
        if (output_ >= 0)
            ::close(output_);
    }

    std::optional<Point> onScreen(const std::string& testID) override
    {
        const auto window = user_->windowOrigin(title);
        std::lock_guard lock(mutex_);
        if (!window || !origin_ || !rects_.contains(testID))
            return std::nullopt;
        const auto& rect = rects_[testID];
        return Point{window->x + origin_->x + static_cast<int>(rect.value("x", 0.0) + rect.value("width", 0.0) / 2),
                     window->y + origin_->y + static_cast<int>(rect.value("y", 0.0) + rect.value("height", 0.0) / 2)};
    }

    void turnTheWheel(const std::string&, bool down) override { user_->scroll(down); }

    void pump(double seconds) override
    {
        const double until = now() + seconds;
        do {
            {
                std::lock_guard lock(mutex_);
                frames_.insert(frames_.end(), arrived_.begin(), arrived_.end());
                arrived_.clear();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (now() < until);
    }

    // Both are set when the window starts.
    void drawEveryFrame(bool) override { }
    void watchMainThread() override { }

    const std::vector<double>& frames() const override { return frames_; }
    std::optional<double> shownAt(const std::string& what, int value) const override
    {
        std::lock_guard lock(mutex_);
        return lookUp(shown_, what, value);
    }
    double longestStall(double from, double to) const override { return reported(stalls_, from, to); }
    double longestFrameGap(double from, double to) const override { return reported(frameGaps_, from, to); }

private:
    static constexpr const char* title = "react-native-web";

    bool spawn(bool everyFrame, const std::string& query)
    {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            return false;
        std::vector<std::string> arguments
            = {TALVENOR_BARE_REACT_NATIVE_WEB,
               std::string("file://") + TALVENOR_BENCH_LOBBY_WEB + "/index.html" + query, "--events"};
        if (everyFrame)
            arguments.push_back("--every-frame");
        // Drawn by GTK's cairo renderer, as Talvenor's window is.
        const SpawnArguments spawning(std::move(arguments), {"GSK_RENDERER=cairo"});
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&child_, spawning.argv()[0], &actions, nullptr, spawning.argv(), spawning.envp());
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        output_ = pipe[0];
        return spawned == 0;
    }

    // The first screen drawn: the page said so and a frame was painted after it.
    bool ready() const
    {
        std::lock_guard lock(mutex_);
        return drawnAt_ && origin_ && !frames_.empty() && frames_.back() > *drawnAt_;
    }

    void read()
    {
        std::string pending;
        char buffer[4096];
        while (!stop_) {
            pollfd watched{output_, POLLIN, 0};
            if (::poll(&watched, 1, 50) <= 0)
                continue;
            const ssize_t count = ::read(output_, buffer, sizeof buffer);
            if (count <= 0)
                return;
            pending.append(buffer, static_cast<size_t>(count));
            for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
                take(pending.substr(0, end));
        }
    }

    // One line of the window's: "origin X Y", "frame T" or "page T JSON".
    void take(const std::string& line)
    {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        std::lock_guard lock(mutex_);
        if (kind == "origin") {
            Point origin;
            words >> origin.x >> origin.y;
            origin_ = origin;
            return;
        }
        long long microseconds = 0;
        words >> microseconds;
        const double time = static_cast<double>(microseconds) / 1e6;
        if (kind == "frame") {
            arrived_.push_back(time);
            return;
        }
        std::string json;
        std::getline(words, json);
        const auto message = Value::parse(json, nullptr, false);
        if (kind != "page" || !message.is_object())
            return;
        const std::string type = message.value("type", "");
        if (type == "drawn") {
            rects_ = message.value("rects", Value::object());
            drawnAt_ = time;
            return;
        }
        const int value = message.value("value", -1);
        if (value >= 0)
            shown_[type].emplace(value, time);
        if (type == "worked") {
            stalls_.emplace_back(time, message.value("longestStall", 0.0) / 1000);
            frameGaps_.emplace_back(time, message.value("longestFrameGap", 0.0) / 1000);
        }
    }

    // The longest of what the page reported between `from` and `to`.
    double reported(const std::vector<std::pair<double, double>>& reports, double from, double to) const
    {
        std::lock_guard lock(mutex_);
        double longest = 0;
        for (const auto& [time, seconds] : reports)
            if (time >= from && time <= to)
                longest = std::max(longest, seconds);
        return longest;
    }

    std::unique_ptr<testing::X11Input> user_;
    pid_t child_ = -1;
    int output_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    mutable std::mutex mutex_;
    std::optional<Point> origin_;
    std::optional<double> drawnAt_;
    Value rects_ = Value::object();
    std::vector<double> arrived_;
    std::vector<double> frames_;
    ShownTimes shown_;
    std::vector<std::pair<double, double>> stalls_;
    std::vector<std::pair<double, double>> frameGaps_;
};

}  // namespace

std::unique_ptr<LobbyWindow> LobbyWindow::talvenor(std::string& why)
{
    auto lobby = std::make_unique<TalvenorLobby>(why);
    return why.empty() ? std::move(lobby) : nullptr;
}

std::unique_ptr<LobbyWindow> LobbyWindow::reactNativeWeb(bool everyFrame, const std::string& query, std::string& why)
{
    auto lobby = std::make_unique<ReactNativeWebLobby>(everyFrame, query, why);
    return why.empty() ? std::move(lobby) : nullptr;
}

double LobbyWindow::now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::optional<double> firstFrameAfter(const std::vector<double>& frames, double time)
{
    const auto after = std::upper_bound(frames.begin(), frames.end(), time);
    return after == frames.end() ? std::nullopt : std::optional(*after);
}

int framesBetween(const std::vector<double>& frames, double from, double to)
{
    return static_cast<int>(std::upper_bound(frames.begin(), frames.end(), to)
                            - std::upper_bound(frames.begin(), frames.end(), from));
}

double longestGap(const std::vector<double>& frames, double from, double to)
{
    double longest = 0;
    double last = from;
    for (double frame : frames) {
        if (frame <= from || frame > to)
            continue;
        longest = std::max(longest, frame - last);
        last = frame;
    }
    return std::max(longest, to - last);
}

}  // namespace kit::bench
