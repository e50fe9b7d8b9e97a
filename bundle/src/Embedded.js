// A page of the site inside the lobby (the legacy web view, as the site's older embedded pages expect),
// finding the app's object under the name chosen here, with messages both ways.
import React, {useRef, useState} from 'react';
import {Text} from 'react-native';
import {WebView} from 'react-native-webview';

import {COMMAND, Heading, LobbyButton, Lines, Screen, styles} from './ui';

const MAX_PAGE_MESSAGES = 4;

export default function Embedded({station, onBack, received}) {
  const page = useRef(null);
  const sent = useRef(0);
  const [messages, setMessages] = useState([]);
  const address = station.domainOwn + '/embedded.html';
  return (
    <Screen
      header={[
        <Text key="title" style={styles.title}>内嵌网页</Text>,
        <Text key="address" style={styles.note}>{address}</Text>,
      ]}>
      <WebView
        ref={page}
        style={{height: 330}}
        useWebKit={false}
        source={{uri: address}}
        messaginEnableName="TalvenorLobby"
        onMessage={(event) => {
          const text = event.nativeEvent.data;
          console.info('embedded page says ' + text);
          setMessages((previous) => [text, ...previous].slice(0, MAX_PAGE_MESSAGES));
        }}
      />
      <LobbyButton title="发消息给网页" colours={COMMAND}
        onPress={() => page.current && page.current.postMessage('大厅的第 ' + ++sent.current + ' 条消息 · 你好')} />
      <LobbyButton title="返回大厅" colours={COMMAND} onPress={onBack} />
      <Heading>网页发来的消息</Heading>
      <Lines lines={messages} empty="网页还没有发来消息" />
      <Heading>收到的事件</Heading>
      <Lines lines={received} empty="还没有收到事件" />
    </Screen>
  );
}
