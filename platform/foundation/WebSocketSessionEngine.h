#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/foundation/Task.h"
#include "platform/foundation/WebSocketSessionConfiguration.h"
#include "platform/foundation/WebSocketTask.h"

namespace kit {

// The machinery behind one WebSocketSession, shared by the session and, weakly, by its tasks: a
// thread of its own running a GLib main context of its own, on which libsoup opens, reads, writes and
// closes every socket of the session and the delegates hear of them. libsoup's objects never leave
// that thread; other threads only post work to it. Only WebSocketSession and WebSocketTask use this
// class.
class WebSocketSessionEngine : public std::enable_shared_from_this<WebSocketSessionEngine> {
public:
    static std::shared_ptr<WebSocketSessionEngine> start(WebSocketSessionConfiguration configuration);
    ~WebSocketSessionEngine();
    WebSocketSessionEngine(const WebSocketSessionEngine&) = delete;
    WebSocketSessionEngine& operator=(const WebSocketSessionEngine&) = delete;

    std::shared_ptr<WebSocketTask> makeTask(WebSocketRequest request, std::weak_ptr<WebSocketTaskDelegate> delegate);
    void resume(const std::shared_ptr<WebSocketTask>& task);
    void send(const std::shared_ptr<WebSocketTask>& task, WebSocketMessage message);
    void ping(const std::shared_ptr<WebSocketTask>& task);
    void close(const std::shared_ptr<WebSocketTask>& task, int code, std::string reason);
    // Closes every open socket with 1001 and gives up those still opening, each delegate hearing its
    // last word, then stops the thread; waits for that unless called on the thread. Idempotent.
    void invalidate();

    const WebSocketSessionConfiguration& configuration() const { return configuration_; }

private:
    struct Connection;
    struct Loop;

    explicit WebSocketSessionEngine(WebSocketSessionConfiguration configuration);
    void run(std::shared_ptr<WebSocketSessionEngine> self);
    // Queues `task` for the thread; false (and the task dropped) once the session has ended.
    bool post(Task task);
    // The same without the check; under mutex_.
    void attach(Task task);
    bool isCurrent() const;

    // On the thread.
    void begin(const std::shared_ptr<WebSocketTask>& task);
    void opened(std::uint64_t identifier, void* socket, const std::string& failure);
    void closeAll();
    void finish(std::uint64_t identifier, bool failed, int code, const std::string& text);
    bool acceptsCertificateOf(const std::string& host) const;

    WebSocketSessionConfiguration configuration_;
    // The configuration's development hosts, lowercased. Fixed at construction.
    std::set<std::string> developmentHosts_;

    mutable std::mutex mutex_;
    bool ended_ = false;
    std::uint64_t lastIdentifier_ = 0;

    // The context and libsoup's session; the map is the thread's alone.
    std::unique_ptr<Loop> loop_;
    std::map<std::uint64_t, std::unique_ptr<Connection>> connections_;
    std::thread thread_;
};

}  // namespace kit
