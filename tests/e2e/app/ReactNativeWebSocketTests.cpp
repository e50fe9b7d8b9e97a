#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/support/ReactNativeProgramTest.h"
#include "tests/unit/support/LoopbackWebSocketServer.h"

// A station's React Native app following live odds over the standard WebSocket global, in the real
// program: it opens a socket to a server on 127.0.0.1, sends and hears text and bytes, draws what it
// heard, and closes; a socket to an address that is no web socket's fails as WebSocket.js says.
namespace {

using kit::testing::LoopbackWebSocketServer;
// Replaced in the built bundle by the test server's address.
constexpr const char* serverPlaceholder = "ws://server.invalid";

constexpr const char* appSource = R"JS(
import React, {useEffect, useState} from 'react';
import {AppRegistry, NativeModules, Text, View} from 'react-native';

const server = 'ws://server.invalid';

function Odds() {
  const [odds, setOdds] = useState('waiting');
  useEffect(() => {
    const socket = new WebSocket(server + '/echo', ['odds']);
    socket.binaryType = 'arraybuffer';
    socket.onopen = () => {
      console.log('socket open ' + socket.protocol);
      socket.send('1.95');
    };
    socket.onmessage = (event) => {
      if (typeof event.data === 'string') {
        setOdds(event.data);
        socket.send(new Uint8Array([1, 2, 250]));
      } else {
        console.log('socket bytes ' + Array.from(new Uint8Array(event.data)).join(','));
        socket.close(4000, 'done');
      }
    };
    socket.onclose = (event) => console.log('socket closed ' + event.code + ' ' + event.reason);
    const refused = new WebSocket('ftp://127.0.0.1/');
    refused.onerror = () => console.log('refused error');
    refused.onclose = (event) => console.log('refused closed ' + event.code + ' ' + event.reason);
  }, []);
  return (
    <View style={{flex: 1, paddingTop: 100, backgroundColor: '#ffffff'}}>
      <Text testID="odds">{odds}</Text>
    </View>
  );
}

AppRegistry.registerComponent('TALVENOR', () => Odds);
NativeModules.SplashScreen.hide();
)JS";

class ReactNativeWebSocketTest : public kit::testing::ReactNativeProgramTest {
protected:
    static void SetUpTestSuite() { bundleApp({{"index.js", appSource}}); }
    static void TearDownTestSuite() { forgetApp(); }

    LoopbackWebSocketServer server{{"odds"}};
};

TEST_F(ReactNativeWebSocketTest, TheAppOpensASocketExchangesTextAndBytesAndClosesIt)
{
    ASSERT_TRUE(server.listening()) << server.error();
    std::string served = bundle();
    for (auto at = served.find(serverPlaceholder); at != std::string::npos; at = served.find(serverPlaceholder, at))
        served.replace(at, std::string(serverPlaceholder).size(), server.url(""));
    startApp(false, served);

    ASSERT_TRUE(eventually([&] { return consoleLinesWith("socket closed") == 1; })) << ctl("tree").output;
    EXPECT_EQ(consoleLinesWith("socket open odds"), 1u);
    EXPECT_EQ(consoleLinesWith("socket bytes 1,2,250"), 1u);
    EXPECT_EQ(consoleLinesWith("socket closed 4000 done"), 1u);
    const auto odds = find(tree(), "testID", "odds");
    ASSERT_TRUE(odds) << ctl("tree").output;
    EXPECT_EQ(odds->value("text", ""), "1.95");
    EXPECT_EQ(server.closeCodes(), std::vector<int>{4000});

    ASSERT_TRUE(eventually([&] { return consoleLinesWith("refused closed") == 1; }));
    EXPECT_EQ(consoleLinesWith("refused error"), 1u);
    EXPECT_EQ(consoleLinesWith("refused closed 1006 only ws, wss, http and https addresses are opened, not ftp:"), 1u);
}

}  // namespace
