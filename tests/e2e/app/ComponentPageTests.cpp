/*
 * Serves small scripted pages on loopback and shows them in WebView elements of a bundle written
 * inside each test. A page posts through the object named by the bundle, the element's onMessage
 * logs the text, and the bundle writes back through the element's ref, which the page answers with
 * an echo. Each message sets off the next step, and the tests follow the exchange in the log.
 * Legacy pages use the name `Bridge`; the page shown with useWebKit uses `Named`.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/support/ProgramTest.h"
#include "tests/unit/support/LoopbackHttpServer.h"

// Pages shown inside the bundle's own screens by its WebView element, in the real program: what they
// find under the messaging name, and the messages between them and the bundle.
namespace {

using kit::testing::HttpReply;
using kit::testing::HttpRequest;
using kit::testing::LoopbackHttpServer;

HttpReply page(const std::string& script)
{
    // The script goes into the page as it is, so it must not contain a closing script tag. UTF-8
    // is declared in the header and in the page, as the messages contain Chinese text.
    HttpReply reply;
    reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    reply.body = "<!doctype html><html><head><meta charset=utf-8></head><body><script>" + script + "</script></body></html>";
    return reply;
}

// The first page reports what it found, asks for "resetToAccount" and answers the bundle's messages;
// the second only says it is there.
const LoopbackHttpServer::Handler pages = [](const HttpRequest& request) -> HttpReply {
    // The delays set the order: the report at once, resetToAccount after 200 ms, the last message
    // after 400 ms. That last text holds +, & and %, which have a meaning in URLs, so a message
    // encoded or decoded wrongly would arrive changed.
    if (request.path == "/first.html")
        return page("window.addEventListener('message', (e) => Bridge.postMessage('echo ' + e.data));"
                    "Bridge.postMessage('found [' + Bridge.getMemberToken() + '] ' + Bridge.getDeviceType() + ' ' +"
                    " typeof Bridge.messageReceived + ' ' + typeof Bridge.isWebView);"
                    "setTimeout(() => Bridge.resetToAccount(), 200);"
                    "setTimeout(() => Bridge.postMessage('a+b & 100% 中文'), 400);");
    // All five are posted in one run of the script with no pause, so they pile up before the
    // bundle can handle the first.
    if (request.path == "/burst.html")
        return page("for (let i = 1; i <= 5; ++i) Bridge.postMessage('m' + i);");
    if (request.path == "/second.html")
        return page("setTimeout(() => Bridge.postMessage('second here'), 100);");
    if (request.path == "/modern.html")
        return page("window.addEventListener('message', (e) => Named.postMessage('echo ' + e.data));"
                    "Named.postMessage('modern + & % 中文');");
    return HttpReply{404, {}, "", false};
};

class ComponentPageTest : public kit::testing::ProgramTest {
protected:
    // The handler keeps no state between requests, so the fixture needs no lock.
    LoopbackHttpServer server{pages};
};

}  // namespace

TEST_F(ComponentPageTest, ALegacyPageTalksWithTheBundleAndTheNewestPageGetsTheMessages)
{
    // The second page appears once the first has said what it found; then the bundle writes to the first,
    // whose answer goes to the newest page's handler.
    startProgram(R"JS(
const events = new NativeEventEmitter(NativeModules.NativeCallReact);
events.addListener('nativeEvent', (body) =>
  console.info('event nativeEvent ' + body.method + ' ' + body.messageId + ' ' + Object.keys(body).length));
let second = false;
let first = null;
function App() {
  return h(View, {},
    h(WebView, { key: 'first', source: { uri: ')JS" + server.url("/first.html") + R"JS(' }, messagingEnabled: true,
      messaginEnableName: 'Bridge', ref: (handle) => { first = handle; },
      onMessage: (e) => {
        console.info('first got ' + e.nativeEvent.data + ' from ' + e.nativeEvent.url);
        if (e.nativeEvent.data.startsWith('a+b')) { second = true; AppRegistry.rerender(); }
      } }),
    second ? h(WebView, { key: 'second', source: { uri: ')JS" + server.url("/second.html") + R"JS(' }, messagingEnabled: true,
      messaginEnableName: 'Bridge',
      onMessage: (e) => {
        console.info('second got ' + e.nativeEvent.data);
        if (e.nativeEvent.data === 'second here') first.postMessage('hello & 你好');
      } }) : null);
}
AppRegistry.registerComponent('TALVENOR', () => App);
NativeModules.SplashScreen.hide();
)JS");
    // Empty brackets mean that getMemberToken gave an empty text: null or undefined would have
    // been written out as a word. Both typeof results are undefined, so the legacy page finds
    // neither messageReceived nor isWebView.
    EXPECT_TRUE(eventually([&] { return saw("first got found [] ios undefined undefined from " + server.url("/first.html")); }));
    // The event's method is "nativeEvent" and its messageId "resetToAccount". The 2 is the number
    // of keys in the body, so nothing else may be in it.
    EXPECT_TRUE(eventually([&] { return saw("event nativeEvent nativeEvent resetToAccount 2"); }))
        << ::testing::PrintToString(linesWith("nativeEvent"));
    // This message makes the bundle render again with the second page, so nothing below can happen
    // before it.
    EXPECT_TRUE(eventually([&] { return saw("first got a+b & 100% 中文 from"); }));
    EXPECT_TRUE(eventually([&] { return saw("second got second here"); }));
    // The greeting went to the first page, and only that page has a listener that echoes. Its
    // answer still arrives at the second element, the newest one.
    EXPECT_TRUE(eventually([&] { return saw("second got echo hello & 你好"); }));
    // Checked last, once the echo is known to have arrived elsewhere; earlier, its absence would
    // prove nothing.
    EXPECT_FALSE(saw("first got echo"));
}

TEST_F(ComponentPageTest, AModernPageTalksWithTheBundleUnderTheChosenName)
{
    // The bundle answers only texts that do not start with "echo". Without that test, each echo
    // would be sent back and echoed again without end.
    startProgram(R"JS(
let page = null;
function App() {
  return h(WebView, { source: { uri: ')JS" + server.url("/modern.html") + R"JS(' }, useWebKit: true, messagingEnabled: true,
    messaginEnableName: 'Named', ref: (handle) => { page = handle; },
    onMessage: (e) => {
      console.info('got ' + e.nativeEvent.data + ' loading ' + e.nativeEvent.loading);
      if (!e.nativeEvent.data.startsWith('echo')) page.postMessage('back + 回');
    } });
}
AppRegistry.registerComponent('TALVENOR', () => App);
NativeModules.SplashScreen.hide();
)JS");
    EXPECT_TRUE(eventually([&] { return saw("got modern + & % 中文"); }));
    EXPECT_TRUE(eventually([&] { return saw("got echo back + 回"); }));
}

TEST_F(ComponentPageTest, ALegacyPagesBurstOfMessagesArrivesWholeAndInOrder)
{
    startProgram(R"JS(
function App() {
  return h(WebView, { source: { uri: ')JS" + server.url("/burst.html") + R"JS(' }, messagingEnabled: true,
    messaginEnableName: 'Bridge', onMessage: (e) => console.info('got ' + e.nativeEvent.data) });
}
AppRegistry.registerComponent('TALVENOR', () => App);
NativeModules.SplashScreen.hide();
)JS");
    // Waiting for the last message first means that, if order is kept, the other four are already
    // in the log.
    ASSERT_TRUE(eventually([&] { return saw("[script] got m5"); }));
    // The whole list is compared, so a lost, repeated or swapped message fails the test.
    EXPECT_EQ(linesWith("[script] got m"), (std::vector<std::string>{"[script] got m1", "[script] got m2", "[script] got m3",
                                                                      "[script] got m4", "[script] got m5"}));
}
