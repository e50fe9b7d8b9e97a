#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kit::testing {

using HttpFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string path;
    HttpFields headers;
    std::string body;

    // Names compare case-insensitively.
    std::optional<std::string> header(std::string_view name) const;
};

struct HttpReply {
    int status = 200;
    HttpFields headers;
    std::string body;
    // Accept the request and never answer; the connection stays open until the server stops.
    bool hang = false;
    // Send `body` again and again after a head without a length, waiting `pause` seconds before each
    // copy, until the client goes away or the server stops.
    bool endless = false;
    double pause = 0;
    // The Content-Length announced, when not the body's: more than the body is a transfer cut short.
    std::optional<std::size_t> announcedLength = std::nullopt;

    static HttpReply hanging()
    {
        HttpReply reply;
        reply.hang = true;
        return reply;
    }
    static HttpReply streaming(std::string piece, double pause = 0)
    {
        HttpReply reply;
        reply.body = std::move(piece);
        reply.endless = true;
        reply.pause = pause;
        return reply;
    }
};

// A small HTTP/1.1 server on 127.0.0.1 and a port of the system's choosing (or the one asked for), for tests. Each connection
// is read on a thread of its own, so a client's idle connection (a web engine's preconnection) never
// holds up the next; each is closed after its reply. The handler runs on those threads, one call at a
// time; the requests it saw can be read from any thread. Destroying the server stops it.
class LoopbackHttpServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    explicit LoopbackHttpServer(Handler handler, int port = 0);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const { return port_; }
    // Body bytes sent by endless replies so far, and how many of those the client ended by going away.
    std::size_t streamedBytes() const;
    int streamsEndedByClient() const;
    // Blocks until `count` endless replies have been ended by their clients; false after `seconds`.
    bool waitForStreamsEndedByClient(int count, double seconds) const;
    // "http://127.0.0.1:<port>" followed by the path.
    std::string url(std::string_view path) const;
    std::vector<HttpRequest> requests() const;

    // A loopback port that was just free and on which nothing listens: connecting is refused.
    static int closedPort();

private:
    class Descriptor {
    public:
        explicit Descriptor(int fd = -1) : fd_(fd) {}
        ~Descriptor();
        Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
        Descriptor& operator=(Descriptor&&) = delete;
        int get() const { return fd_; }

    private:
        int fd_;
    };

    void serve();
    void answer(Descriptor client);
    bool waitReadable(int fd, int milliseconds) const;
    // False when the server stops first, or after `milliseconds` (-1: no limit).
    bool waitWritable(int fd, int milliseconds) const;
    bool waitStopped(int milliseconds) const;
    void stream(int fd, const HttpReply& reply);

    Handler handler_;
    // Set while listener_ is made, so declared before it.
    int port_ = 0;
    Descriptor listener_;
    Descriptor stop_;
    mutable std::mutex mutex_;
    mutable std::condition_variable streamEnded_;
    std::vector<HttpRequest> requests_;
    std::size_t streamedBytes_ = 0;
    int streamsEndedByClient_ = 0;
    // Serialises the handler's calls.
    std::mutex handlerMutex_;
    // Under mutex_: connections left open, and the threads reading connections.
    std::vector<Descriptor> hanging_;
    std::vector<std::thread> connections_;
    std::thread thread_;
};

}  // namespace kit::testing
