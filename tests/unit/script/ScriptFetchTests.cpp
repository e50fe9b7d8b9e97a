/*
 * Checks the fetch() that bundles see, from the JavaScript call to the bytes a local HTTP server
 * receives and sends back. Each test glues its own check(...) calls onto a common prelude from
 * bundleFor, starts the result as a bundle and waits until the recorder has an entry for the names
 * it used. The server answers through route and also keeps the requests it got, so a test can look
 * at both ends of an exchange. Results are looked up by name or path and not by position, since
 * fetches run side by side and may finish in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "platform/script/ScriptFetch.h"
#include "tests/unit/script/ScriptTestSupport.h"
#include "tests/unit/support/LoopbackHttpServer.h"

using namespace kit;
using kit::testing::HttpReply;
using kit::testing::HttpRequest;
using kit::testing::LoopbackHttpServer;
using kit::testing::ScriptFixture;
using kit::testing::waitUntil;

// The bundle's fetch() against a server on 127.0.0.1, through the real URL session and script thread.

namespace {

// Chooses by path alone and ignores the method. Paths must match exactly, except that anything
// starting with /echo is accepted, which lets each case use a path of its own such as /echo/1.
HttpReply route(const HttpRequest& request)
{
    if (request.path == "/hello")
        return {200, {{"X-Kind", "greeting"}, {"Content-Type", "text/plain; charset=utf-8"}}, "h\xC3\xA9llo"};
    if (request.path == "/data")
        return {200, {{"Content-Type", "application/json"}}, R"({"n": [1, 2], "s": "\u00fc"})"};
    // A lone E9 byte is not valid UTF-8, so text() has to give U+FFFD in its place, twice here.
    if (request.path == "/latin1")
        return {200, {}, "\xE9t\xE9"};
    if (request.path == "/moved")
        return {302, {{"Location", "/hello"}}, ""};
    // One byte above the limit, the smallest body that must be refused.
    if (request.path == "/large")
        return {200, {}, std::string(ScriptFetch::maximumBodyBytes + 1, 'x')};
    if (request.path == "/hang") {
        // Wakes the main loop, which looks again at what the test waits for.
        MainQueue::async([] {});
        return HttpReply::hanging();
    }
    if (request.path.starts_with("/echo"))
        return {201, {}, "stored"};
    return {404, {}, "nothing here"};
}

// Each case's promise is recorded under its name: what it resolved to, or {error, message}.
std::string bundleFor(const LoopbackHttpServer& server, const std::string& cases)
{
    // The server's address and the closed port are only known at run time, so they are pasted in
    // as constants. The script part opens with the semicolon that ends the closedPort line.
    // check() turns undefined into null and reduces an error to plain fields that can be recorded;
    // seen asks for 'x-KIND' in odd case to show that header names ignore case.
    return "const base = '" + server.url("") + "';\nconst closedPort = " +
        std::to_string(LoopbackHttpServer::closedPort()) + R"JS(;
const Test = NativeModules.ScriptTestModule;
const seen = (r) => r.text().then((body) => ({ status: r.status, ok: r.ok, statusText: r.statusText, url: r.url,
  kind: r.headers.get('x-KIND'), absent: r.headers.get('X-Absent'), body }));
function check(name, promise) {
  promise.then((value) => Test.record(name, value === undefined ? null : value),
    (e) => Test.record(name, { error: e && e.name, typeError: e instanceof TypeError, message: String(e && e.message) }));
}
)JS" + cases;
}

class ScriptFetchFixture : public ScriptFixture {
protected:
    // The fixture is built anew for each test, so requests() starts out empty.
    LoopbackHttpServer server{route};
};

}  // namespace

TEST_F(ScriptFetchFixture, ResponsesAndFailuresReachTheBundleAsBrowsersGiveThem)
{
    // BASE stands for the server's address and is filled in before comparing. Names are pasted
    // between single quotes and serve as record names, so they must be unique and hold no quote.
    static const struct {
        const char* name;
        const char* call;
        const char* expected;
        // For a rejection: a part of its message.
        const char* message;
    } cases[] = {
        {"text", "fetch(base + '/hello').then(seen)",
         R"({"status": 200, "ok": true, "statusText": "", "url": "BASE/hello", "kind": "greeting", "absent": null,
             "body": "h\u00e9llo"})", nullptr},
        {"json", "fetch(base + '/data').then((r) => r.json())", R"({"n": [1, 2], "s": "\u00fc"})", nullptr},
        {"not found", "fetch(base + '/missing').then(seen)",
         R"({"status": 404, "ok": false, "statusText": "", "url": "BASE/missing", "kind": null, "absent": null,
             "body": "nothing here"})", nullptr},
        {"redirected", "fetch(base + '/moved').then((r) => [r.status, r.url])", R"([200, "BASE/hello"])", nullptr},
        {"not UTF-8", "fetch(base + '/latin1').then((r) => r.text())", R"("\ufffdt\ufffd")", nullptr},
        {"bad json", "fetch(base + '/hello').then((r) => r.json())", R"({"error": "SyntaxError", "typeError": false})",
         nullptr},
        {"read twice", "fetch(base + '/hello').then((r) => r.text().then(() => r.text()))",
         R"({"error": "TypeError", "typeError": true})", "already been read"},
        {"refused", "fetch('http://127.0.0.1:' + closedPort + '/')", R"({"error": "TypeError", "typeError": true})",
         "Failed to fetch: Could not connect to the server."},
        {"not http", "fetch('file:///etc/hostname')", R"({"error": "TypeError", "typeError": true})", "not file:"},
        {"not a URL", "fetch('/relative/path')", R"({"error": "TypeError", "typeError": true})", "not a valid"},
        {"too large", "fetch(base + '/large')", R"({"error": "TypeError", "typeError": true})", "larger than"},
        {"GET with body", "fetch(base + '/hello', { body: 'x' })", R"({"error": "TypeError", "typeError": true})",
         "cannot have a body"},
        {"bad header", "fetch(base + '/hello', { headers: { 'a b': '1' } })",
         R"({"error": "TypeError", "typeError": true})", "not a valid header name"},
    };
    // All cases go into one bundle and run at the same time.
    std::string calls;
    for (const auto& c : cases)
        calls += std::string("check('") + c.name + "', " + c.call + ");\n";
    start(bundleFor(server, calls));
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& c : cases)
            if (recorder->count(c.name) == 0)
                return false;
        return true;
    }));

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto expectedText = std::string(c.expected);
        // Searches from the start each time until none is left, which ends only because the
        // server's address does not itself contain BASE.
        for (auto at = expectedText.find("BASE"); at != std::string::npos; at = expectedText.find("BASE"))
            expectedText.replace(at, 4, server.url(""));
        const Value expected = Value::parse(expectedText);
        Value actual = recorder->entries(c.name)[0].value;
        // A rejection's message is checked for the expected part and then removed, so that the
        // remaining fields can be compared exactly. Where no part is given, as for 'bad json', the
        // wording is left open.
        if (actual.is_object() && actual.contains("message")) {
            if (c.message) {
                EXPECT_NE(actual["message"].get<std::string>().find(c.message), std::string::npos) << actual["message"];
            }
            actual.erase("message");
        }
        EXPECT_EQ(actual, expected);
    }
}

TEST_F(ScriptFetchFixture, TheRequestArrivesWithItsMethodHeadersAndBody)
{
    // The methods are written in mixed case on purpose: 'post' and 'Put' must reach the server in
    // capitals. Headers are given once as a list of pairs and otherwise as an object. A null
    // contentType means that the header must be absent.
    static const struct {
        const char* init;
        const char* method;
        const char* body;
        const char* contentType;
    } cases[] = {
        {"{ method: 'post', headers: { 'X-Token': 'abc', 'content-type': 'application/json' }, body: '{\"a\":1}' }",
         "POST", R"({"a":1})", "application/json"},
        // Anything but a string is sent as its text, and a text body says so unless told otherwise.
        {"{ method: 'Put', headers: [['X-Token', 'abc']], body: 42 }", "PUT", "42", "text/plain;charset=UTF-8"},
        {"{ method: 'DELETE', headers: { 'X-Token': 'abc' } }", "DELETE", "", nullptr},
    };
    std::string calls;
    // The index goes into both the record name and the path, which ties each answer in the bundle
    // to its request on the server.
    for (size_t index = 0; index < std::size(cases); ++index)
        calls += "check('sent " + std::to_string(index) + "', fetch(base + '/echo/" + std::to_string(index) + "', " +
            cases[index].init + ").then((r) => Promise.all([r.status, r.ok, r.text()])));\n";
    start(bundleFor(server, calls));
    ASSERT_TRUE(waitUntil([&] {
        return recorder->count("sent 0") && recorder->count("sent 1") && recorder->count("sent 2");
    }));

    const auto requests = server.requests();
    // Exactly one request per case, so a repeated send would fail here.
    ASSERT_EQ(requests.size(), std::size(cases));
    for (size_t index = 0; index < std::size(cases); ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(c.init);
        EXPECT_EQ(recorder->entries("sent " + std::to_string(index))[0].value, Value::parse(R"([201, true, "stored"])"));
        const auto request = std::find_if(requests.begin(), requests.end(), [&](const HttpRequest& r) {
            return r.path == "/echo/" + std::to_string(index);
        });
        ASSERT_NE(request, requests.end());
        EXPECT_EQ(request->method, c.method);
        EXPECT_EQ(request->body, c.body);
        EXPECT_EQ(request->header("X-Token"), "abc");
        // Compares optionals, so a DELETE without a body must send no Content-Type at all; an
        // empty one would not match.
        EXPECT_EQ(request->header("Content-Type"), c.contentType ? std::optional<std::string>(c.contentType) : std::nullopt);
    }
}

TEST_F(ScriptFetchFixture, ABridgeDestroyedWhileAFetchIsInFlightGoesQuietly)
{
    start(bundleFor(server, "check('hung', fetch(base + '/hang'));\nTest.record('sent', null);\n"));
    ASSERT_TRUE(waitForRecord("sent"));
    // The request has to reach the server before the bridge goes, or there would be no fetch in
    // flight to abandon.
    ASSERT_TRUE(waitUntil([&] { return !server.requests().empty(); }));
    bridge.reset();

    // The session is still in use: a new bundle's fetch goes through, and the old one never answered.
    start(bundleFor(server, "check('after', fetch(base + '/hello').then((r) => r.status));\n"));
    ASSERT_TRUE(waitForRecord("after"));
    EXPECT_EQ(recorder->entries("after")[0].value, 200);
    // Both bundles write to the same recorder, so an answer from the old fetch, even a rejection,
    // would show up here.
    EXPECT_EQ(recorder->count("hung"), 0u);
}
