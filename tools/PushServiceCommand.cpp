/*
 * Covers both ends of a development push: one command runs the distributor until interrupted, the
 * other sends a file through it. The two run as separate processes and meet on the session bus,
 * where the sender asks for the endpoint held for the app's name and then posts the file's bytes
 * to it over HTTP. The sender checks its command line, the file and its size before it contacts
 * the distributor, and stops at the first failure with a message. Its exit status is 2 for a bad
 * command line and 1 for a later failure.
 */
#include "tools/PushServiceCommand.h"

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>

#include "demo/PushDistributor.h"
#include "platform/foundation/FileContents.h"
#include "platform/foundation/GRef.h"
#include "platform/foundation/InfoDictionary.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/Unique.h"
#include "tools/ServeCommand.h"

namespace {

// The app's D-Bus name when the Info.plist names none.
constexpr const char* defaultAppId = "org.talvenor.Lobby";

void printPushServiceHelp()
{
    std::puts("Usage: talvenor push-service [--port N]\n"
              "\n"
              "Runs a development UnifiedPush distributor on the session bus until interrupted: apps\n"
              "register with it over D-Bus, and a POST to an app's endpoint on 127.0.0.1 reaches the app.\n"
              "`talvenor push` sends one.\n"
              "\n"
              "  --port N   the HTTP port for the endpoints (default 0: any free port)");
}

void printPushHelp()
{
    std::printf("Usage: talvenor push [--app ID] FILE\n"
                "\n"
                "Pushes the bytes of FILE (at most %zu) to the app through the distributor that\n"
                "`talvenor push-service` runs, and prints the HTTP status.\n"
                "\n"
                "  --app ID   the app's D-Bus name (default: CFBundleIdentifier from Info.plist, else %s)\n",
                PushDistributor::maximumMessageBytes, defaultAppId);
}

// An empty identifier counts as missing, so the lookup is never made with an empty name from the
// Info.plist.
std::string appIdFromInfo()
{
    const auto identifier = kit::InfoDictionary::main().string("CFBundleIdentifier");
    return identifier && !identifier.value().empty() ? identifier.value() : defaultAppId;
}

// The endpoint the distributor on the session bus holds for the app, or why there is none.
kit::Result<std::string> endpointFor(const std::string& appId)
{
    using Failure = kit::Result<std::string>;
    GError* failure = nullptr;
    const auto bus = kit::GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure));
    if (!bus) {
        // Owns the error until the return value is built; the message is copied into the string
        // before the error is freed.
        kit::Unique<GError, g_error_free> held(failure);
        return Failure::failure(std::string("no session bus: ") + held->message);
    }
    // Auto-start is off, so a distributor that is not running comes back as an error instead of
    // being launched by the bus. The expected type "(s)" makes GLib turn a reply of another shape
    // into an error too, so the unpacking below can rely on it. The call waits at most 10 seconds.
    kit::Unique<GVariant, g_variant_unref> reply(g_dbus_connection_call_sync(
        bus.get(), PushDistributor::busName, PushDistributor::objectPath, "org.talvenor.PushService1", "EndpointFor",
        g_variant_new("(s)", appId.c_str()), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr,
        &failure));
    if (reply) {
        const char* endpoint = nullptr;
        g_variant_get(reply.get(), "(&s)", &endpoint);
        // The text is borrowed from reply, so it is copied before reply is released.
        return std::string(endpoint);
    }
    kit::Unique<GError, g_error_free> held(failure);
    // Gives null for an error that did not come from the other side, such as a local timeout. The
    // name is then empty, matches none of the cases below and ends in the general message.
    kit::Unique<char, g_free> remote(g_dbus_error_get_remote_error(held.get()));
    const std::string name = remote ? remote.get() : "";
    // Either name means that nobody owns the distributor's bus name.
    if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner")
        return Failure::failure(std::string("no push distributor on the session bus (") + PushDistributor::busName +
                                "); start one with `talvenor push-service`");
    if (name == "org.talvenor.PushService1.Error.NotRegistered")
        return Failure::failure("the app " + appId + " has not registered with the push distributor; is it running?");
    // Stripping has to come after the name has been read: for an error name GLib does not know,
    // such as NotRegistered, the name is carried in the message text that this call shortens.
    g_dbus_error_strip_remote_error(held.get());
    return Failure::failure(std::string("the push distributor did not give the endpoint: ") + held->message);
}

// Result of one POST: a filled failure means that no HTTP answer came and status stays 0;
// otherwise status is the code the server sent, which may still be a refusal.
struct Outcome {
    long status = 0;
    std::string failure;
};

// Makes the asynchronous request synchronous: the completion handler fills a promise and this
// thread waits for it. The handler therefore has to run on another thread, since this one is
// blocked in get().
Outcome post(const kit::URL& endpoint, std::string body)
{
    kit::URLRequest request(endpoint);
    request.method = "POST";
    request.body = std::move(body);
    request.setValue("application/octet-stream", "Content-Type");
    request.timeoutInterval = 10;
    std::promise<Outcome> answered;
    auto session = kit::URLSession::create();
    session
        ->dataTask(request,
                   [&answered](std::string, std::optional<kit::HTTPURLResponse> response, std::optional<kit::URLError> error) {
                       // The response is read only when there is no error, as the optional may be
                       // empty otherwise.
                       answered.set_value(error ? Outcome{0, error->description} : Outcome{response->statusCode, {}});
                   })
        ->resume();
    return answered.get_future().get();
}

}  // namespace

int runPushServiceCommand(int argc, char** argv)
{
    int status = 0;
    // An empty port also covers the case where only help was wanted; status then holds the exit
    // code.
    const auto port = parsePortOption(argc, argv, "push-service", printPushServiceHelp, status);
    if (!port)
        return status;

    auto distributor = PushDistributor::create();
    const auto started = distributor->start(*port);
    if (!started) {
        std::fprintf(stderr, "talvenor push-service: %s\n", started.error().c_str());
        return 1;
    }
    std::printf("bus name  %s\naddress   %s\n", PushDistributor::busName, started.value().c_str());
    // Serving blocks from here on, so the two lines are flushed for anyone reading them through a
    // pipe.
    std::fflush(stdout);

    serveUntilInterrupted();
    distributor->stop();
    return 0;
}

int runPushCommand(int argc, char** argv)
{
    std::optional<std::string> appId;
    std::optional<std::string> file;
    // Starts after the program name and the word `push`. The options and the file may come in
    // either order, and --help ends the command as soon as it is reached, even after a file name.
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help") {
            printPushHelp();
            return 0;
        }
        if (argument == "--app") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "talvenor push: --app needs a value\n");
                return 2;
            }
            // The extra step skips the value, so it is not taken for the file on the next round.
            appId = argv[++i];
            continue;
        }
        // Refuses unknown options and a second file alike. A file whose name begins with two
        // dashes can still be given with a path in front, as in ./--name.
        if (argument.starts_with("--") || file) {
            std::fprintf(stderr, "talvenor push: unexpected '%s'\n\n", argument.c_str());
            printPushHelp();
            return 2;
        }
        file = argument;
    }
    if (!file) {
        std::fprintf(stderr, "talvenor push: which file?\n\n");
        printPushHelp();
        return 2;
    }

    auto body = kit::contentsOfFile(*file);
    if (!body) {
        std::fprintf(stderr, "talvenor push: cannot read %s\n", file->c_str());
        return 1;
    }
    // A file of exactly the maximum size passes. The check needs no distributor, so it comes
    // before the bus is contacted.
    if (body->size() > PushDistributor::maximumMessageBytes) {
        std::fprintf(stderr, "talvenor push: %s holds %zu bytes; a push message carries at most %zu\n", file->c_str(),
                     body->size(), PushDistributor::maximumMessageBytes);
        return 1;
    }
    const std::string app = appId ? *appId : appIdFromInfo();
    const auto endpoint = endpointFor(app);
    if (!endpoint) {
        std::fprintf(stderr, "talvenor push: %s\n", endpoint.error().c_str());
        return 1;
    }
    // The endpoint is text from another process, so it has to parse as an HTTP address before
    // anything is sent to it.
    const auto address = kit::URL::parse(endpoint.value());
    if (!address || !address->isHTTP()) {
        std::fprintf(stderr, "talvenor push: the distributor gave \"%s\", which is no HTTP address\n",
                     endpoint.value().c_str());
        return 1;
    }

    // The size is taken before the body is moved into the request, as it is needed for the closing
    // line.
    const std::size_t bytes = body->size();
    const Outcome outcome = post(*address, std::move(*body));
    if (!outcome.failure.empty()) {
        std::fprintf(stderr, "talvenor push: the push to %s failed: %s\n", app.c_str(), outcome.failure.c_str());
        return 1;
    }
    // Only 200 to 299 counts as delivered: 204 passes, 302 and 404 do not.
    if (outcome.status < 200 || outcome.status >= 300) {
        std::fprintf(stderr, "talvenor push: the distributor answered HTTP %ld; %s did not get the push\n", outcome.status,
                     app.c_str());
        return 1;
    }
    std::printf("HTTP %ld: %zu bytes pushed to %s\n", outcome.status, bytes, app.c_str());
    return 0;
}
