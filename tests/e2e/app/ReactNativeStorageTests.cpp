#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/support/ReactNativeProgramTest.h"

// A station's app keeps what it stored with @react-native-async-storage/async-storage from one run of
// the real program to the next; in the same run it copies to the display's clipboard and reads it
// back, and asks for a vibration that is not felt.
namespace {

constexpr const char* appSource = R"JS(
import React from 'react';
import {AppRegistry, Clipboard, Text, Vibration, View} from 'react-native';
import AsyncStorage from '@react-native-async-storage/async-storage';

async function visit() {
  const greeting = await AsyncStorage.getItem('greeting');
  if (greeting !== null) {
    const profile = await AsyncStorage.getItem('profile');
    console.log('found ' + greeting + ' and ' + profile);
    return;
  }
  await AsyncStorage.setItem('greeting', '你好 from the first run');
  await AsyncStorage.mergeItem('profile', JSON.stringify({name: '小明', settings: {sound: true}}));
  await AsyncStorage.mergeItem('profile', JSON.stringify({settings: {music: false}}));
  console.log('stored for the next run');
  Clipboard.setString('复制 from the lobby');
  console.log('the clipboard holds ' + (await Clipboard.getString()));
  Vibration.vibrate();
  Vibration.vibrate([0, 100]);
}
visit().catch((error) => console.log('storage failed: ' + error.message));

AppRegistry.registerComponent('TALVENOR', () => () => (
  <View style={{flex: 1}}><Text>storage</Text></View>
));
)JS";

class ReactNativeStorageTest : public kit::testing::ReactNativeProgramTest {
protected:
    static void SetUpTestSuite() { bundleApp({{"index.js", appSource}}); }
    static void TearDownTestSuite() { forgetApp(); }
};

TEST_F(ReactNativeStorageTest, WhatTheAppStoredIsThereWhenTheProgramStartsAgain)
{
    startApp();
    ASSERT_TRUE(eventually([&] { return consoleLinesWith("stored for the next run") == 1; }))
        << "the first run stored its values";
    EXPECT_TRUE(eventually([&] { return consoleLinesWith("the clipboard holds 复制 from the lobby") == 1; }));
    EXPECT_TRUE(eventually([&] { return linesWith("there is no vibration motor here").size() == 1; }))
        << "one line, however often the app asks";
    EXPECT_TRUE(std::filesystem::is_regular_file(home / "data" / "talvenor" / "async-storage" / "manifest.json"));
    ASSERT_EQ(stop(), 0);

    startApp();
    EXPECT_TRUE(eventually([&] {
        return consoleLinesWith(R"(found 你好 from the first run and {"name":"小明","settings":{"music":false,"sound":true}})")
               == 1;
    })) << "the second run read what the first stored";
    EXPECT_EQ(consoleLinesWith("storage failed"), 0u);
}

}  // namespace
