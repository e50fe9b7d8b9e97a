#include "tests/unit/support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <strings.h>

namespace kit::testing {
namespace {

// Bounds each wait for more bytes, not the whole request: a client sending a little every four
// seconds is read on, one silent for five is dropped unanswered.
constexpr int readTimeoutMilliseconds = 5000;

// A socket bound to 127.0.0.1 on a free port.
int boundLoopbackSocket(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind to 127.0.0.1 failed");
    }
    port = ntohs(address.sin_port);
    return fd;
}

const char* reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    // Blank text gives an empty string; without this test, substr would throw on npos.
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

bool sendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // send may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL
        // makes a closed peer an error here rather than a SIGPIPE that ends the test process.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

}  // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const
{
    for (const auto& [field, value] : headers) {
        // Sizes are compared first, or strncasecmp over the asked length would let "Content" match
        // "Content-Length". Of repeated fields, the first one wins.
        if (field.size() == name.size() && ::strncasecmp(field.data(), name.data(), name.size()) == 0)
            return value;
    }
    return std::nullopt;
}

LoopbackHttpServer::Descriptor::~Descriptor()
{
    // A moved-from Descriptor holds -1, so just the last owner closes the socket.
    if (fd_ >= 0)
        ::close(fd_);
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, int port)
    : handler_(std::move(handler))
    , port_(port)
    , listener_(boundLoopbackSocket(port_))
    , stop_(::eventfd(0, EFD_CLOEXEC))
{
    if (::listen(listener_.get(), 16) != 0 || stop_.get() < 0)
        throw std::runtime_error("loopback server could not start");
    thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // An eventfd takes writes of eight bytes, hence the fixed-width type.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stop_.get(), &one, sizeof(one));
    // serve() joins the connection threads before it ends, so after this no thread uses the
    // members about to be destroyed.
    thread_.join();
}

std::string LoopbackHttpServer::url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<HttpRequest> LoopbackHttpServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

int LoopbackHttpServer::closedPort()
{
    int port = 0;
    // Bound but not listening, and closed on return.
    Descriptor socket(boundLoopbackSocket(port));
    return port;
}

std::size_t LoopbackHttpServer::streamedBytes() const
{
    std::lock_guard lock(mutex_);
    return streamedBytes_;
}

int LoopbackHttpServer::streamsEndedByClient() const
{
    std::lock_guard lock(mutex_);
    return streamsEndedByClient_;
}

bool LoopbackHttpServer::waitForStreamsEndedByClient(int count, double seconds) const
{
    std::unique_lock lock(mutex_);
    // The count is tested before sleeping, so streams that ended before the call are included.
    return streamEnded_.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [&] { return streamsEndedByClient_ >= count; });
}

bool LoopbackHttpServer::waitWritable(int fd, int milliseconds) const
{
    pollfd watched[] = {{fd, POLLOUT, 0}, {stop_.get(), POLLIN, 0}};
    if (::poll(watched, 2, milliseconds) <= 0)
        return false;
    // Stopping wins when both are ready. An error or hang-up on the socket also counts as
    // writable; the send that follows then reports it.
    return watched[1].revents == 0 && watched[0].revents != 0;
}

bool LoopbackHttpServer::waitStopped(int milliseconds) const
{
    pollfd watched[] = {{stop_.get(), POLLIN, 0}};
    return ::poll(watched, 1, milliseconds) > 0;
}

void LoopbackHttpServer::stream(int fd, const HttpReply& reply)
{
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    // With no Content-Length, the body lasts until the connection closes.
    head += "Connection: close\r\n\r\n";
    if (!sendAll(fd, head))
        return;
    // Whole milliseconds: 0.25 gives 250, and anything under 0.001 gives no pause.
    const int pause = static_cast<int>(reply.pause * 1000);
    for (;;) {
        if (pause > 0 && waitStopped(pause))
            return;
        // A client that stops reading without closing would otherwise hold this thread when the server stops.
        std::string_view left = reply.body;
        while (!left.empty()) {
            if (!waitWritable(fd, -1))
                return;
            // Writable may mean room for only a part, and a blocking send would then wait where
            // stop_ is not heard. With MSG_DONTWAIT a full buffer goes back to the poll.
            const ssize_t sent = ::send(fd, left.data(), left.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (sent <= 0) {
                {
                    // Counted under the mutex, so a waiter cannot miss the change between testing
                    // the count and going to sleep.
                    std::lock_guard lock(mutex_);
                    ++streamsEndedByClient_;
                }
                streamEnded_.notify_all();
                return;
            }
            left.remove_prefix(static_cast<size_t>(sent));
            std::lock_guard lock(mutex_);
            streamedBytes_ += static_cast<size_t>(sent);
        }
    }
}

bool LoopbackHttpServer::waitReadable(int fd, int milliseconds) const
{
    pollfd watched[] = {{fd, POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    if (::poll(watched, 2, milliseconds) <= 0)
        return false;
    // A hang-up counts as readable too, so that recv runs and returns 0.
    return watched[1].revents == 0 && watched[0].revents != 0;
}

void LoopbackHttpServer::serve()
{
    while (waitReadable(listener_.get(), -1)) {
        Descriptor client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (client.get() < 0)
            continue;
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, client = std::move(client)]() mutable { answer(std::move(client)); });
    }
    // Stopping wakes every connection's wait as well.
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        // Taken out first and joined with the mutex free: a connection thread may need mutex_ to
        // record its request, and joining while holding it would deadlock.
        connections.swap(connections_);
    }
    for (auto& connection : connections)
        connection.join();
}

void LoopbackHttpServer::answer(Descriptor client)
{
    std::string received;
    const auto readMore = [&] {
        char buffer[4096];
        if (!waitReadable(client.get(), readTimeoutMilliseconds))
            return false;
        const ssize_t count = ::recv(client.get(), buffer, sizeof(buffer), 0);
        if (count <= 0)
            return false;
        received.append(buffer, static_cast<size_t>(count));
        return true;
    };

    size_t headEnd;
    // Searched from the start after each read, so a blank line split between two reads is still
    // found. Bytes past it already belong to the body.
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
        if (!readMore())
            return;
    }
    HttpRequest request;
    // A view into `received`, so parsing must be over before the body is read: appending may move
    // the buffer.
    std::string_view head(received.data(), headEnd);
    bool firstLine = true;
    while (!head.empty()) {
        // The last line has no line break, since headEnd excludes it; both min calls then stop at
        // the end of the head.
        const auto lineEnd = std::min(head.find("\r\n"), head.size());
        const std::string_view line = head.substr(0, lineEnd);
        head.remove_prefix(std::min(lineEnd + 2, head.size()));
        if (firstLine) {
            // "GET /a?b=1 HTTP/1.1" gives the method "GET" and the path "/a?b=1", query included.
            const auto space = line.find(' ');
            request.method = std::string(line.substr(0, space));
            const auto rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
            request.path = std::string(rest.substr(0, rest.find(' ')));
            firstLine = false;
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            request.headers.emplace_back(std::string(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
        }
    }
    const size_t length = request.header("Content-Length") ? std::stoul(*request.header("Content-Length")) : 0;
    const size_t bodyStart = headEnd + 4;
    // `received` holds at least the head and its blank line, so the subtraction cannot wrap.
    while (received.size() - bodyStart < length) {
        if (!readMore())
            return;
    }
    request.body = received.substr(bodyStart, length);
    {
        std::lock_guard lock(mutex_);
        // Recorded before the handler runs, so a client that has its answer finds its request in
        // requests().
        requests_.push_back(request);
    }

    HttpReply reply;
    {
        std::lock_guard lock(handlerMutex_);
        reply = handler_(request);
    }
    if (reply.hang) {
        std::lock_guard lock(mutex_);
        // Without this move, `client` would close the connection on return.
        hanging_.push_back(std::move(client));
        return;
    }
    if (reply.endless)
        return stream(client.get(), reply);
    std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        response += name + ": " + value + "\r\n";
    // Announcing 100 for a body of 10 leaves the client expecting 90 more bytes when the
    // connection ends.
    response += "Content-Length: " + std::to_string(reply.announcedLength.value_or(reply.body.size()))
        + "\r\nConnection: close\r\n\r\n";
    response += reply.body;
    sendAll(client.get(), response);
    ::shutdown(client.get(), SHUT_WR);
}

}  // namespace kit::testing
