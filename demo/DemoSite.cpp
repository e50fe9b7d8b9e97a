#include "demo/DemoSite.h"

#include "demo/DemoMembers.h"
#include <libsoup/soup.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>

#include "demo/DemoMembers.h"
#include "demo/DemoUpdate.h"
#include "demo/SlideCaptcha.h"
#include "platform/foundation/FileContents.h"
#include "platform/foundation/GRef.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/Unique.h"
#include "platform/foundation/Value.h"

namespace fs = std::filesystem;

struct DemoSite::State {
    fs::path root;
    // Set while running: the folder with every link resolved, which no served file may leave.
    fs::path canonicalRoot;
    kit::GRef<SoupServer> server;
    std::string address;
    SlideCaptcha captcha;
    DemoUpdate update;
    DemoMembers members;
};

namespace {

// An address that went through the app's own encoding arrives encoded twice; deeper than that is
// not a real page.
constexpr int decodingLevels = 2;

// serve answers these with 200, 404, 403 and 400 in this order; a file that is found but cannot be
// read gives 500.
enum class Found { file, missing, refused, malformed };

struct Lookup {
    Found outcome = Found::missing;
    fs::path file;
};

struct Request {
    std::string path;
    std::string referer;
    std::string userAgent;
};

// The extension is compared exactly as spelt, and an unknown one gets the general binary type. The
// result also decides whether serve fills in placeholders, which it does for text/html alone.
std::string contentTypeOf(const fs::path& file)
{
    static const std::map<std::string, std::string> types = {
        {".html", "text/html; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"}, {".json", "application/json"},
        {".svg", "image/svg+xml"}, {".png", "image/png"}, {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
        {".gif", "image/gif"}, {".ico", "image/x-icon"}, {".txt", "text/plain; charset=utf-8"},
    };
    const auto found = types.find(file.extension().string());
    return found != types.end() ? found->second : "application/octet-stream";
}

// Works character by character, so the "&" of an entity just written is not escaped again: "a<b"
// becomes "a&lt;b". Quotes are covered too, which lets a value stand inside an attribute.
std::string escapedForHTML(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

void replaceAll(std::string& page, std::string_view marker, const std::string& value)
{
    // The search resumes after the inserted value, so a value that contains the marker cannot make
    // the loop run for ever.
    for (size_t at = page.find(marker); at != std::string::npos; at = page.find(marker, at + value.size()))
        page.replace(at, marker.size(), value);
}

std::string filledIn(std::string page, const Request& request)
{
    replaceAll(page, "{{request.path}}", escapedForHTML(request.path));
    replaceAll(page, "{{request.referer}}", escapedForHTML(request.referer));
    replaceAll(page, "{{request.userAgent}}", escapedForHTML(request.userAgent));
    return page;
}

// A decoded path may name nothing above the site folder.
bool staysInside(std::string_view path)
{
    // The leading slash is required because existingFile drops the first character unseen. A zero
    // character would cut the name short in system calls.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos ||
        path.find('\\') != std::string_view::npos)
        return false;
    size_t start = 1;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        // Only a whole segment counts: "/a/../b" is refused although it would end inside the
        // folder, while "/a..b" passes.
        if (path.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool isWithin(const fs::path& file, const fs::path& folder)
{
    // Compares whole path components, so "/srv/site2" is not within "/srv/site" although the text
    // begins alike.
    return std::mismatch(folder.begin(), folder.end(), file.begin(), file.end()).first == folder.end();
}

// The regular file a decoded path names, a folder meaning its index.html; links may not lead out.
std::optional<fs::path> existingFile(const fs::path& canonicalRoot, const std::string& decoded)
{
    std::error_code error;
    // Without its slash the path is relative; joining an absolute one would replace the root.
    // "//x" still does that, and the isWithin test below decides on it.
    fs::path candidate = canonicalRoot / fs::path(decoded.substr(1));
    // The overloads with an error code report failure as false, so a failed lookup throws nothing
    // through libsoup's C code.
    if (fs::is_directory(candidate, error))
        candidate /= "index.html";
    if (!fs::is_regular_file(candidate, error))
        return std::nullopt;
    // Links are resolved first, since a link inside the folder has a path that looks contained
    // wherever it points. One that leads out counts as missing, not refused.
    fs::path real = fs::canonical(candidate, error);
    if (error || !isWithin(real, canonicalRoot))
        return std::nullopt;
    return real;
}

Lookup lookUp(const fs::path& canonicalRoot, std::string_view rawPath)
{
    std::string current(rawPath);
    // Each round decodes once, checks the result and looks for a file. "/a%2520b.html" becomes
    // "/a%20b.html" and, if no file has that name, "/a b.html". The check must be repeated in each
    // round: "/%252e%252e/x" shows its ".." only after the second decoding.
    for (int level = 0; level < decodingLevels; ++level) {
        auto decoded = kit::percentDecode(current);
        if (!decoded)
            return {Found::malformed, {}};
        if (!staysInside(*decoded))
            return {Found::refused, {}};
        if (auto file = existingFile(canonicalRoot, *decoded))
            return {Found::file, *file};
        if (decoded->find('%') == std::string::npos)
            break;
        current = std::move(*decoded);
    }
    return {Found::missing, {}};
}

std::string headerValue(SoupMessageHeaders* headers, const char* name)
{
    const char* value = soup_message_headers_get_list(headers, name);
    return value ? value : "";
}

void answer(SoupServerMessage* message, guint status, const std::string& contentType, const std::string& body)
{
    soup_server_message_set_status(message, status, nullptr);
    // Pages carry the details of their own request, so a cached copy would show another's.
    soup_message_headers_replace(soup_server_message_get_response_headers(message), "Cache-Control", "no-store");
    // libsoup takes its own copy, because body may be gone before the answer is written out.
    soup_server_message_set_response(message, contentType.c_str(), SOUP_MEMORY_COPY, body.data(), body.size());
}

void answerText(SoupServerMessage* message, guint status, const std::string& text)
{
    // Plain text, so a caller may put a raw path in without escaping it for HTML.
    answer(message, status, "text/plain; charset=utf-8", text + "\n");
}

void echoHeaders(SoupServerMessage* message, const std::string& target)
{
    kit::Value fields = kit::Value::object();
    // The callback is a C function pointer and can capture nothing, so fields travels through the
    // data argument.
    soup_message_headers_foreach(
        soup_server_message_get_request_headers(message),
        [](const char* name, const char* value, gpointer data) {
            auto& fields = *static_cast<kit::Value*>(data);
            // A field sent more than once reads as one list, as HTTP allows.
            const std::string previous = fields.contains(name) ? fields[name].get<std::string>() + ", " : "";
            fields[name] = previous + value;
        },
        &fields);
    const kit::Value echo = {
        {"method", soup_server_message_get_method(message)}, {"path", target}, {"headers", fields}};
    answer(message, SOUP_STATUS_OK, "application/json", kit::toJSON(echo));
}

// The fields of a query or a form body; empty when there are none.
std::map<std::string, std::string> fieldsOf(const char* encoded)
{
    std::map<std::string, std::string> fields;
    if (!encoded)
        return fields;
    // The table owns its names and values, so they are copied into the map before it is released.
    GHashTable* decoded = soup_form_decode(encoded);
    GHashTableIter each;
    gpointer name = nullptr;
    gpointer value = nullptr;
    g_hash_table_iter_init(&each, decoded);
    while (g_hash_table_iter_next(&each, &name, &value))
        fields[static_cast<const char*>(name)] = static_cast<const char*>(value);
    g_hash_table_unref(decoded);
    return fields;
}

// The slide-puzzle captcha's server (see SlideCaptcha): GET register-slide and get-slide, POST
// check-slide and validate-slide with form bodies; JSON answers.
void answerCaptcha(SlideCaptcha& captcha, SoupServerMessage* message, const std::string& method, const std::string& path)
{
    const auto json = [message](guint status, const kit::Value& body) {
        answer(message, status, "application/json", kit::toJSON(body));
    };
    // Any other method counts as a read: its fields come from the query, those of a POST from the
    // body alone.
    const bool post = method == "POST";
    std::map<std::string, std::string> fields;
    if (post) {
        SoupMessageBody* body = soup_server_message_get_request_body(message);
        const std::string text = body && body->data ? std::string(body->data, static_cast<std::size_t>(body->length)) : "";
        fields = fieldsOf(text.c_str());
    } else {
        fields = fieldsOf(g_uri_get_query(soup_server_message_get_uri(message)));
    }
    if (path == "/demo/gt/register-slide" && !post)
        return json(SOUP_STATUS_OK, captcha.registerSlide());
    if (path == "/demo/gt/get-slide" && !post) {
        // A captcha session of the widget's, as captcha servers keep one.
        SoupMessageHeaders* requestHeaders = soup_server_message_get_request_headers(message);
        const char* cookies = soup_message_headers_get_one(requestHeaders, "Cookie");
        // A new session is handed out only when the request carries none; nothing here reads its
        // value back.
        if (!cookies || !std::strstr(cookies, "msid=")) {
            g_autofree char* session = g_uuid_string_random();
            soup_message_headers_append(soup_server_message_get_response_headers(message), "Set-Cookie",
                                        (std::string("msid=") + session + "; Path=/demo/gt; HttpOnly; SameSite=Strict").c_str());
        }
        // A field the request left out reads as empty text, because operator[] adds it to the map.
        if (auto puzzle = captcha.puzzle(fields["gt"], fields["challenge"]))
            return json(SOUP_STATUS_OK, *puzzle);
        kit::log::info("demo site: no puzzle for an unknown or solved challenge; answered 404");
        return json(SOUP_STATUS_NOT_FOUND, {{"error", "unknown challenge"}});
    }
    if (path == "/demo/gt/check-slide" && post) {
        char* end = nullptr;
        const double x = std::strtod(fields["x"].c_str(), &end);
        // The whole text must be a number: "120" is passed on as 120, while "120px" and empty text
        // become NAN.
        const bool number = !fields["x"].empty() && end && *end == '\0';
        return json(SOUP_STATUS_OK, captcha.check(fields["gt"], fields["challenge"], number ? x : NAN));
    }
    if (path == "/demo/gt/validate-slide" && post)
        return json(SOUP_STATUS_OK, captcha.validate(fields["challenge"], fields["validate"], fields["seccode"]));
    // A known address with the wrong method ends here too.
    kit::log::warn("demo site: {} {} is no captcha address; answered 404", method, path);
    json(SOUP_STATUS_NOT_FOUND, {{"error", "no such captcha address"}});
}

void serve(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data)
{
    auto& state = *static_cast<DemoSite::State*>(data);
    const std::string method = soup_server_message_get_method(message);
    // The site is made with raw paths, so this is the path exactly as the client sent it.
    const std::string rawPath = path;
    GUri* uri = soup_server_message_get_uri(message);
    const std::string target = g_uri_get_query(uri) ? rawPath + "?" + g_uri_get_query(uri) : rawPath;

    if (rawPath.starts_with("/update/") && (method == "GET" || method == "HEAD")) {
        const auto reply = state.update.answer(rawPath, fieldsOf(g_uri_get_query(uri)));
        answer(message, static_cast<guint>(reply.status), reply.contentType, reply.body);
        return;
    }
    if (rawPath.starts_with("/demo/gt/")) {
        answerCaptcha(state.captcha, message, method, rawPath);
        return;
    }
    if (rawPath == "/demo/api/login" && method == "POST") {
        SoupMessageBody* body = soup_server_message_get_request_body(message);
        const auto reply = state.members.login(body && body->data ? std::string(body->data, static_cast<std::size_t>(body->length)) : "");
        answer(message, static_cast<guint>(reply.status), "application/json", kit::toJSON(reply.body));
        return;
    }
    if (rawPath == "/demo/api/profile" && method == "GET") {
        const auto reply = state.members.profile(headerValue(soup_server_message_get_request_headers(message), "Authorization"));
        answer(message, static_cast<guint>(reply.status), "application/json", kit::toJSON(reply.body));
        return;
    }
    if (method != "GET" && method != "HEAD") {
        kit::log::warn("demo site: {} {} is not served, only GET and HEAD; answered 405", method, target);
        soup_message_headers_replace(soup_server_message_get_response_headers(message), "Allow", "GET, HEAD");
        answerText(message, SOUP_STATUS_METHOD_NOT_ALLOWED, "Only GET and HEAD");
        return;
    }
    if (rawPath == "/echo/headers") {
        echoHeaders(message, target);
        return;
    }

    const Lookup lookup = lookUp(state.canonicalRoot, rawPath);
    switch (lookup.outcome) {
    case Found::malformed:
        kit::log::warn("demo site: \"{}\" is not a percent-encoded UTF-8 path; answered 400", rawPath);
        answerText(message, SOUP_STATUS_BAD_REQUEST, "Malformed path");
        return;
    case Found::refused:
        kit::log::warn("demo site: \"{}\" would leave the site folder; answered 403", rawPath);
        answerText(message, SOUP_STATUS_FORBIDDEN, "Forbidden");
        return;
    case Found::missing:
        kit::log::info("demo site: no page at \"{}\"; answered 404", rawPath);
        answerText(message, SOUP_STATUS_NOT_FOUND, "Not found: " + rawPath);
        return;
    case Found::file:
        break;
    }

    auto contents = kit::contentsOfFile(lookup.file);
    if (!contents) {
        kit::log::error("demo site: cannot read {}; answered 500", lookup.file.string());
        answerText(message, SOUP_STATUS_INTERNAL_SERVER_ERROR, "Cannot read the page");
        return;
    }
    const std::string type = contentTypeOf(lookup.file);
    if (type.starts_with("text/html")) {
        SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
        *contents = filledIn(std::move(*contents),
                             {target, headerValue(headers, "Referer"), headerValue(headers, "User-Agent")});
    }
    kit::log::debug("demo site: {} {} → 200 {}", method, target, lookup.file.string());
    answer(message, SOUP_STATUS_OK, type, *contents);
}

}  // namespace

DemoSite& DemoSite::shared()
{
    // Made on the first call; it serves nothing until start is called.
    static const std::shared_ptr<DemoSite> site = create();
    return *site;
}

std::shared_ptr<DemoSite> DemoSite::create(fs::path root)
{
    return std::shared_ptr<DemoSite>(new DemoSite(std::move(root)));
}

fs::path DemoSite::defaultRoot()
{
    std::error_code error;
    // Installed resources win over the source tree, whose path is fixed when the program is built.
    if (const auto resources = kit::Paths::resourcesDirectory(); resources && fs::is_directory(*resources / "demo" / "site", error))
        return *resources / "demo" / "site";
    return fs::path(TALVENOR_SOURCE_DIR) / "demo" / "site";
}

DemoSite::DemoSite(fs::path root) : state_(std::make_unique<State>())
{
    state_->root = std::move(root);
}

DemoSite::~DemoSite()
{
    stop();
}

// Port 0 lets the system choose, and the result carries the port really bound. On a running site
// the port argument is ignored and the current address returned. State is changed only once every
// step has succeeded, so a failure leaves the site stopped and start can be called again.
kit::Result<std::string> DemoSite::start(int port)
{
    if (isRunning())
        return state_->address;
    if (port < 0 || port > 65535)
        return kit::Result<std::string>::failure("the demo site's port must be 0 to 65535, not " + std::to_string(port));
    std::error_code error;
    const fs::path canonicalRoot = fs::canonical(state_->root, error);
    if (error || !fs::is_directory(canonicalRoot))
        return kit::Result<std::string>::failure("the demo site's pages are missing: no folder " + state_->root.string());

    // raw-paths keeps libsoup from decoding the path, which would shift the levels lookUp counts.
    // The space after the server's name makes libsoup add its own name and version.
    auto server = kit::GRef<SoupServer>::adopt(
        static_cast<SoupServer*>(soup_server_new("server-header", "Talvenor-demo ", "raw-paths", TRUE, nullptr)));
    // A null path registers serve for all addresses. State stays owned by the site, hence no
    // function to free it.
    soup_server_add_handler(server.get(), nullptr, serve, state_.get(), nullptr);
    GError* failure = nullptr;
    if (!soup_server_listen_local(server.get(), static_cast<guint>(port), SOUP_SERVER_LISTEN_IPV4_ONLY, &failure)) {
        kit::Unique<GError, g_error_free> held(failure);
        return kit::Result<std::string>::failure("the demo site cannot listen on 127.0.0.1:" + std::to_string(port) +
                                                 ": " + held->message);
    }
    GSList* uris = soup_server_get_uris(server.get());
    const int bound = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : -1;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    if (bound <= 0) {
        soup_server_disconnect(server.get());
        return kit::Result<std::string>::failure("the demo site listens but its port is unknown");
    }

    state_->canonicalRoot = canonicalRoot;
    state_->server = std::move(server);
    state_->address = "http://127.0.0.1:" + std::to_string(bound);
    kit::log::info("demo site: serving {} at {}", canonicalRoot.string(), state_->address);
    return state_->address;
}

void DemoSite::stop()
{
    if (!state_->server)
        return;
    // Stops listening and closes the connections before the reference is released.
    soup_server_disconnect(state_->server.get());
    state_->server.reset();
    state_->address.clear();
}

bool DemoSite::isRunning() const
{
    return static_cast<bool>(state_->server);
}

// Empty before start and after stop.
const std::string& DemoSite::address() const
{
    return state_->address;
}

const fs::path& DemoSite::root() const
{
    return state_->root;
}

// The same object serve uses, so a change made through it shows in the next captcha request.
SlideCaptcha& DemoSite::captcha()
{
    return state_->captcha;
}

DemoUpdate& DemoSite::update()
{
    return state_->update;
}
