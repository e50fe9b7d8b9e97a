#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/WebSocketTask.h"
#include "platform/script/modules/WebSocketModule.h"
#include "tests/unit/script/modules/CoreModuleFixture.h"
#include "tests/unit/support/LoopbackHttpServer.h"
#include "tests/unit/support/LoopbackWebSocketServer.h"

using namespace kit;
using kit::testing::CoreModuleFixture;
using kit::testing::LoopbackHttpServer;
using kit::testing::LoopbackWebSocketServer;
using kit::testing::waitUntil;

// React Native's WebSocket transport against a WebSocket server on 127.0.0.1, through the real
// session: the events WebSocket.js listens for, socket by socket, in their order.

namespace {

class WebSocketFixture : public CoreModuleFixture {
protected:
    // Each socket's events are recorded under "events <id>" once its last one has come, as [name,
    // body without the id]. open(id, address, protocols, headers, plan) connects, and plan(name,
    // event) hears each of the socket's events.
    std::shared_ptr<ScriptBridge> runSockets(const std::string& sockets)
    {
        return run("const base = '" + server.url("") + R"JS(';
const WS = NativeModules.WebSocketModule;
const events = {};
const plans = {};
for (const name of ['websocketOpen', 'websocketMessage', 'websocketClosed', 'websocketFailed']) {
  on(name, (event) => {
    const {id, ...rest} = event;
    (events[id] = events[id] || []).push([name, rest]);
    if (plans[id]) plans[id](name, event);
    if (name === 'websocketClosed' || name === 'websocketFailed') record('events ' + id, events[id]);
  });
}
function open(id, address, protocols, headers, plan) {
  plans[id] = plan;
  WS.connect(address, protocols, {headers}, id);
}
)JS" + sockets);
    }

    LoopbackWebSocketServer server{{"odds"}};
};

}  // namespace

TEST_F(WebSocketFixture, SocketsOpenEchoAndCloseAsWebSocketJsExpects)
{
    ASSERT_TRUE(server.listening()) << server.error();
    runSockets(R"JS(
let echoes = 0;
open(1, base + '/echo', null, {}, (name) => {
  if (name === 'websocketOpen') { WS.send('彩票 odds', 1); WS.sendBinary('AP8B', 1); WS.ping(1); }
  if (name === 'websocketMessage' && ++echoes === 2) WS.close(4001, 'done', 1);
});
open(2, base + '/echo', null, {}, (name) => { if (name === 'websocketOpen') WS.send('close 4002 going away', 2); });
open(3, base.replace('ws:', 'ftp:') + '/echo', null, {}, null);
// http stands for ws, as on phones (React Native's own Fast Refresh asks for http://…/hot).
open(10, base.replace('ws:', 'http:') + '/echo', null, {}, (name) => { if (name === 'websocketOpen') WS.close(1000, '', 10); });
open(4, 'ws://127.0.0.1:)JS" + std::to_string(LoopbackHttpServer::closedPort()) + R"JS(/echo', null, {}, null);
open(5, base + '/nowhere', null, {}, null);
open(6, base + '/echo', ['chat', 'odds'], {'X-Station': 'nine', Origin: 'https://station.example'}, (name) => {
  if (name === 'websocketOpen') WS.close(1000, '', 6);
});
open(7, base + '/echo', null, {}, (name) => { if (name === 'websocketOpen') WS.send('send 16777217', 7); });
open(8, 'not an address', null, {}, null);
open(9, base + '/echo', null, {}, null);
WS.close(1000, '', 9);
)JS");
    static const struct {
        int id;
        const char* events;
    } cases[] = {
        {1, R"([["websocketOpen", {"protocol": ""}], ["websocketMessage", {"type": "text", "data": "彩票 odds"}],
                ["websocketMessage", {"type": "binary", "data": "AP8B"}], ["websocketClosed", {"code": 4001, "reason": "done"}]])"},
        {2, R"([["websocketOpen", {"protocol": ""}], ["websocketClosed", {"code": 4002, "reason": "going away"}]])"},
        {3, R"([["websocketFailed", {"message": "only ws, wss, http and https addresses are opened, not ftp:"}]])"},
        {10, R"([["websocketOpen", {"protocol": ""}], ["websocketClosed", {"code": 1000, "reason": ""}]])"},
        {5, R"([["websocketFailed", {"message": "the server answered HTTP 404 instead of opening a web socket"}]])"},
        {6, R"([["websocketOpen", {"protocol": "odds"}], ["websocketClosed", {"code": 1000, "reason": ""}]])"},
        {7, R"([["websocketOpen", {"protocol": ""}],
                ["websocketClosed", {"code": 1009, "reason": "the server sent a message over 16777216 bytes"}]])"},
        {8, R"([["websocketFailed", {"message": "the address \"not an address\" is not a valid absolute URL"}]])"},
        {9, R"([["websocketFailed", {"message": "closed before the connection opened"}]])"},
    };
    for (const auto& c : cases) {
        const std::string label = "events " + std::to_string(c.id);
        ASSERT_TRUE(waitForRecord(label)) << label;
        EXPECT_EQ(recorded(label), Value::parse(c.events)) << label;
    }
    ASSERT_TRUE(waitForRecord("events 4"));
    const Value refused = recorded("events 4");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0][0], "websocketFailed");
    EXPECT_FALSE(refused[0][1].value("message", "").empty()) << "a failure says why";

    // The server heard the script's close code and its handshake fields.
    ASSERT_TRUE(waitUntil([&] { return server.openSockets() == 0; }));
    const auto codes = server.closeCodes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), 4001), codes.end());
    const auto handshakes = server.handshakes();
    EXPECT_TRUE(std::any_of(handshakes.begin(), handshakes.end(), [](const kit::testing::HttpFields& fields) {
        const auto has = [&](const char* name, const char* value) {
            return std::find(fields.begin(), fields.end(), std::pair<std::string, std::string>(name, value)) != fields.end();
        };
        return has("X-Station", "nine") && has("Origin", "https://station.example");
    }));
    const auto module = std::dynamic_pointer_cast<WebSocketModule>(bridge->moduleForName("WebSocketModule"));
    ASSERT_TRUE(module);
    EXPECT_EQ(module->openSocketCount(), 0u) << "every socket that ended left the module's list";
}

TEST_F(WebSocketFixture, OpenSocketsAreBoundedAndTheOnesLeftOpenCloseWhenTheBridgeGoes)
{
    const int bound = static_cast<int>(WebSocketModule::maximumOpenSockets);
    runSockets(R"JS(
let opened = 0;
for (let id = 0; id <= )JS" + std::to_string(bound) + R"JS(; ++id) {
  open(id, base + '/echo', null, {}, (name) => { if (name === 'websocketOpen' && ++opened === )JS" +
               std::to_string(bound) + R"JS() record('opened', opened); });
}
)JS");
    ASSERT_TRUE(waitForRecord("events " + std::to_string(bound)));
    EXPECT_EQ(recorded("events " + std::to_string(bound)),
              Value::parse(R"([["websocketFailed", {"message": "already 16 web sockets open; close one first"}]])"));
    ASSERT_TRUE(waitForRecord("opened"));
    ASSERT_TRUE(waitUntil([&] { return server.openSockets() == bound; }));

    bridge.reset();
    ASSERT_TRUE(waitUntil([&] { return server.openSockets() == 0; }));
    EXPECT_EQ(server.closeCodes(), std::vector<int>(bound, NSURLSessionWebSocketCloseCodeGoingAway));
}

TEST_F(WebSocketFixture, BinaryMessagesComeAsBlobsWhileTheBlobModuleAsksAndBlobsGoOutAsBinary)
{
    runSockets(R"JS(
const Blobs = NativeModules.BlobModule;
Blobs.addWebSocketHandler(1);
let messages = 0;
open(1, base + '/echo', null, {}, (name, event) => {
  if (name === 'websocketOpen') {
    Blobs.createFromParts([{type: 'string', data: '彩票'}], 'out');
    Blobs.sendOverSocket({blobId: 'out', offset: 0, size: 6}, 1);
  }
  if (name !== 'websocketMessage') return;
  if (++messages === 1) {
    record('blob', {type: event.type, size: event.data.size, offset: event.data.offset});
    check('text', NativeModules.FileReaderModule.readAsText(event.data, 'UTF-8'));
    Blobs.removeWebSocketHandler(1);
    WS.sendBinary('AP8B', 1);
  } else {
    record('after', {type: event.type, data: event.data});
  }
});
)JS");
    ASSERT_TRUE(waitForRecord("after"));
    EXPECT_EQ(recorded("blob"), Value::parse(R"({"type": "blob", "size": 6, "offset": 0})"));
    ASSERT_TRUE(waitForRecord("text"));
    EXPECT_EQ(recorded("text"), Value::parse(R"({"value": "彩票"})"));
    EXPECT_EQ(recorded("after"), Value::parse(R"({"type": "binary", "data": "AP8B"})"));
}
