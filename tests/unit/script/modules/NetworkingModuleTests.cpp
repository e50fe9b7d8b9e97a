#include <gtest/gtest.h>

#include "platform/script/modules/NetworkingModule.h"
#include "tests/unit/script/modules/CoreModuleFixture.h"
#include "tests/unit/support/LoopbackHttpServer.h"

using namespace kit;
using kit::testing::CoreModuleFixture;
using kit::testing::HttpReply;
using kit::testing::HttpRequest;
using kit::testing::LoopbackHttpServer;
using kit::testing::waitUntil;

// React Native's XMLHttpRequest and fetch() transport against a server on 127.0.0.1, through the real
// URL session: the events RCTNetworking.ios.js listens for, in their order, with their arguments.

namespace {

HttpReply route(const HttpRequest& request)
{
    if (request.path == "/echo")
        return {201, {{"X-Kind", "echo"}, {"Content-Type", "text/plain"}},
                request.method + " " + request.header("X-Test").value_or("-") + " " + request.body};
    if (request.path == "/bytes")
        return {200, {{"Content-Type", "application/octet-stream"}}, std::string("\x00\xFF\x01", 3)};
    if (request.path == "/moved")
        return {302, {{"Location", "/echo"}}, ""};
    if (request.path == "/latin1")
        return {200, {}, "\xE9t\xE9"};
    if (request.path == "/large")
        return {200, {}, std::string(NetworkingModule::maximumBodyBytes + 1, 'x')};
    if (request.path == "/hang") {
        MainQueue::async([] {});
        return HttpReply::hanging();
    }
    return {404, {}, "nothing here"};
}

class NetworkingFixture : public CoreModuleFixture {
protected:
    // Each request's events are recorded in order under "events <label>", as [name, ...arguments
    // without the id]; its id under "id <label>".
    std::shared_ptr<ScriptBridge> runRequests(const std::string& requests)
    {
        return run("const base = '" + server.url("") + R"JS(';
const Net = NativeModules.Networking;
const labels = {};
const events = {};
for (const name of ['didReceiveNetworkResponse', 'didReceiveNetworkData', 'didReceiveNetworkIncrementalData',
                    'didReceiveNetworkDataProgress', 'didCompleteNetworkResponse']) {
  // Each event's body is one array, as RCTNetworking.ios.js spreads it.
  on(name, ([id, ...rest]) => {
    const label = labels[id];
    (events[label] = events[label] || []).push([name, ...rest]);
    if (name === 'didCompleteNetworkResponse') record('events ' + label, events[label]);
  });
}
function send(label, query) {
  Net.sendRequest(Object.assign({method: 'GET', headers: {}, data: {}, responseType: 'text',
                                 incrementalUpdates: false, timeout: 0, withCredentials: false}, query),
                  (id) => { labels[id] = label; record('id ' + label, id); });
}
)JS" + requests);
    }

    LoopbackHttpServer server{route};
};

}  // namespace

TEST_F(NetworkingFixture, RequestsAnswerWithTheEventsXMLHttpRequestListensFor)
{
    runRequests(R"JS(
send('text', {method: 'POST', url: base + '/echo', headers: {'X-Test': 'yes'}, data: {string: '彩票'}});
send('base64', {url: base + '/bytes', responseType: 'base64'});
send('incremental', {url: base + '/echo', incrementalUpdates: true});
send('missing', {url: base + '/nowhere'});
send('refused', {url: 'file:///etc/passwd'});
send('closed', {url: 'http://127.0.0.1:)JS" + std::to_string(LoopbackHttpServer::closedPort()) + R"JS(/'});
send('form', {method: 'POST', url: base + '/echo', data: {formData: [{uri: 'file:///etc/passwd', fieldName: 'f'}]}});
send('redirected', {url: base + '/moved'});
send('not UTF-8', {url: base + '/latin1'});
send('too large', {url: base + '/large'});
)JS");
    const std::string base = server.url("");
    static const struct {
        const char* label;
        const char* events;
    } cases[] = {
        {"text", R"([["didReceiveNetworkResponse", 201, {"X-Kind": "echo", "Content-Type": "text/plain"}, "BASE/echo"],
                   ["didReceiveNetworkData", "POST yes 彩票"], ["didCompleteNetworkResponse", null, false]])"},
        {"base64", R"([["didReceiveNetworkResponse", 200, {"Content-Type": "application/octet-stream"}, "BASE/bytes"],
                     ["didReceiveNetworkData", "AP8B"], ["didCompleteNetworkResponse", null, false]])"},
        {"incremental", R"([["didReceiveNetworkResponse", 201, {"X-Kind": "echo", "Content-Type": "text/plain"}, "BASE/echo"],
                          ["didReceiveNetworkIncrementalData", "GET - ", 6, 6], ["didCompleteNetworkResponse", null, false]])"},
        {"missing", R"([["didReceiveNetworkResponse", 404, {}, "BASE/nowhere"],
                      ["didReceiveNetworkData", "nothing here"], ["didCompleteNetworkResponse", null, false]])"},
        {"refused", R"([["didCompleteNetworkResponse", "only http and https addresses are loaded, not file:", false]])"},
        {"redirected", R"([["didReceiveNetworkResponse", 201, {"X-Kind": "echo", "Content-Type": "text/plain"}, "BASE/echo"],
                         ["didReceiveNetworkData", "GET - "], ["didCompleteNetworkResponse", null, false]])"},
        {"not UTF-8", R"([["didReceiveNetworkResponse", 200, {}, "BASE/latin1"],
                        ["didReceiveNetworkData", "\ufffdt\ufffd"], ["didCompleteNetworkResponse", null, false]])"},
        {"form", R"([["didCompleteNetworkResponse", "only text parts of form data are sent here, not {\"fieldName\":\"f\",\"uri\":\"file:///etc/passwd\"}", false]])"},
    };
    for (const auto& c : cases) {
        const std::string label = c.label;
        ASSERT_TRUE(waitForRecord("events " + label)) << label;
        std::string expected = c.events;
        for (size_t at; (at = expected.find("BASE")) != std::string::npos;)
            expected.replace(at, 4, base);
        Value events = recorded("events " + label);
        // The server's own fields (Date, Connection…) are not the point.
        if (events[0][0] == "didReceiveNetworkResponse")
            for (auto field = events[0][2].begin(); field != events[0][2].end();)
                field = field.key() == "X-Kind" || field.key() == "Content-Type"
                            ? std::next(field)
                            : events[0][2].erase(field);
        EXPECT_EQ(events, Value::parse(expected)) << label;
    }
    ASSERT_TRUE(waitForRecord("events closed"));
    const Value closed = recorded("events closed");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0][0], "didCompleteNetworkResponse");
    EXPECT_TRUE(closed[0][1].is_string() && !closed[0][1].get<std::string>().empty()) << "a failure says why";
    ASSERT_TRUE(waitForRecord("events too large"));
    const Value large = recorded("events too large");
    ASSERT_FALSE(large.empty());
    EXPECT_EQ(large.back()[0], "didCompleteNetworkResponse");
    EXPECT_TRUE(large.back()[1].is_string() && !large.back()[1].get<std::string>().empty()) << "a body too large fails";
    EXPECT_NE(recorded("id text"), recorded("id base64")) << "each request has an id of its own";
}

TEST_F(NetworkingFixture, BlobAnswersAreReadBackThroughTheFileReader)
{
    runRequests(R"JS(
NativeModules.BlobModule.addNetworkingHandler();
on('didReceiveNetworkData', ([id, blob]) => {
  if (labels[id] !== 'blob') return;
  record('blob', {type: blob.type, size: blob.size, offset: blob.offset});
  check('text', NativeModules.FileReaderModule.readAsText(blob, 'UTF-8'));
  check('dataURL', NativeModules.FileReaderModule.readAsDataURL(blob));
  check('part', NativeModules.FileReaderModule.readAsText(Object.assign({}, blob, {offset: 4, size: 3}), 'UTF-8'));
  check('outside', NativeModules.FileReaderModule.readAsText(Object.assign({}, blob, {offset: 5, size: 300}), 'UTF-8'));
  NativeModules.BlobModule.createFromParts([{type: 'string', data: 'A'}, {type: 'blob', data: blob}], 'made');
  check('made', NativeModules.FileReaderModule.readAsText({blobId: 'made', offset: 0, size: 10}, 'UTF-8'));
  NativeModules.BlobModule.release('made');
  check('released', NativeModules.FileReaderModule.readAsText({blobId: 'made', offset: 0, size: 10}, 'UTF-8'));
});
send('blob', {method: 'PUT', url: base + '/echo', responseType: 'blob', data: {string: 'abc'}});
)JS");
    ASSERT_TRUE(waitForRecord("released"));
    EXPECT_EQ(recorded("blob"), Value::parse(R"({"type": "text/plain", "size": 9, "offset": 0})"));
    EXPECT_EQ(recorded("text"), Value::parse(R"({"value": "PUT - abc"})"));
    EXPECT_EQ(recorded("dataURL"), Value::parse(R"({"value": "data:text/plain;base64,UFVUIC0gYWJj"})"));
    EXPECT_EQ(recorded("part"), Value::parse(R"({"value": "- a"})"));
    EXPECT_EQ(recorded("outside")["code"], "EUNSPECIFIED");
    EXPECT_EQ(recorded("made"), Value::parse(R"({"value": "APUT - abc"})"));
    EXPECT_EQ(recorded("released")["code"], "EUNSPECIFIED");
}

TEST_F(NetworkingFixture, ABridgeDestroyedWhileARequestIsInFlightGoesQuietly)
{
    runRequests("send('hung', {url: base + '/hang'});\n");
    ASSERT_TRUE(waitForRecord("id hung"));
    ASSERT_TRUE(waitUntil([&] { return !server.requests().empty(); }));
    bridge.reset();

    // The session is still in use: a new bundle's request goes through, and the old one never answered.
    runRequests("send('after', {url: base + '/echo'});\n");
    ASSERT_TRUE(waitForRecord("events after"));
    EXPECT_EQ(recorded("events after")[0][1], 201);
    EXPECT_EQ(recorder->count("events hung"), 0u);
}

TEST_F(NetworkingFixture, AnAbortedRequestIsHeardOfNoMore)
{
    runRequests(R"JS(
callable('Test', {
  abortHanging: () => {
    Net.abortRequest(Number(Object.keys(labels).find((id) => labels[id] === 'hanging')));
    record('aborted', null);
  },
});
send('hanging', {url: base + '/hang'});
)JS");
    ASSERT_TRUE(waitForRecord("id hanging"));
    const auto networking = std::dynamic_pointer_cast<NetworkingModule>(bridge->moduleForName("Networking"));
    ASSERT_TRUE(networking);
    // The module queue sent the request before it answered the record that followed.
    EXPECT_EQ(networking->loadingCount(), 1u);
    bridge->callFunction("Test", "abortHanging", Value::array());
    ASSERT_TRUE(waitForRecord("aborted"));
    EXPECT_EQ(networking->loadingCount(), 0u);
}
