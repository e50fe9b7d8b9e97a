// The lobby: the station and versions, a button per native command and per page of the station's site,
// and the events native code sent.
import React from 'react';
import {Pressable, Text, View} from 'react-native';

import {loadGames} from './games';
import {Shell} from './native';
import {DEMO_GAME, SITE_PAGES, gameParameters} from './pages';
import {signOut} from './session';
import {COMMAND, EMBEDDED, GameRow, Heading, ListScreen, LobbyButton, Lines, SITE_PAGE, styles} from './ui';

function openPage(domain, page) {
  Shell.pushGameDetailPage(gameParameters(domain, page)).then(() => console.info(page.gameName + ' closed'));
}

// Signed in: the member and a way out; else the way in.
function Account({session, onSignIn}) {
  return (
    <View style={styles.account}>
      <Text testID="member" style={styles.accountText}>{session ? session.nickname : '未登录'}</Text>
      <Pressable testID={session ? 'sign-out' : 'sign-in'} accessibilityRole="button" onPress={session ? signOut : onSignIn}>
        <Text style={styles.accountButton}>{session ? '退出' : '登录'}</Text>
      </Pressable>
    </View>
  );
}

export default function Lobby({station, lobby, onVerify, onEmbedded, onSignIn}) {
  const {bundleVersion, pushEndpoint, verification, received, session, games, gamesError, gamesLoading} = lobby;
  const {stationCode, appVersion, domainOwn} = station;
  const openGame = (game) => openPage(domainOwn, {...game, gameName: game.name, memberToken: session ? session.token : undefined});
  return (
    <ListScreen
      data={games}
      keyExtractor={(game) => game.id}
      renderItem={({item}) => <GameRow game={item} domain={domainOwn} onPress={() => openGame(item)} />}
      refreshing={gamesLoading}
      onRefresh={() => loadGames(domainOwn)}
      header={[
        <Text key="title" style={styles.title}>Talvenor 大厅</Text>,
        <Text key="versions" style={styles.subtitle}>
          {'站点 ' + stationCode + '  ·  版本 ' + appVersion + (bundleVersion ? '  ·  脚本 ' + bundleVersion : '')}
        </Text>,
        <Text key="domain" style={styles.note}>{domainOwn}</Text>,
        <Text key="push" style={styles.small}>{pushEndpoint ? '推送 ' + pushEndpoint : '推送未注册'}</Text>,
        <Account key="account" session={session} onSignIn={onSignIn} />,
      ]}>
      <LobbyButton title="打开游戏" colours={COMMAND} onPress={() => {
        Shell.pushGameDetailPage(gameParameters(domainOwn, DEMO_GAME)).then(() => console.info('game page closed'));
      }} />
      <LobbyButton title="提示 (toast)" colours={COMMAND} onPress={() => Shell.iOSToast('欢迎来到 Talvenor')} />
      <LobbyButton title="竖屏" colours={COMMAND} onPress={() => Shell.changeOritentation('vertical')} />
      <LobbyButton title="横屏" colours={COMMAND} onPress={() => Shell.changeOritentation('horizontal')} />
      <LobbyButton title="显示启动图" colours={COMMAND} onPress={() => Shell.addSplashImage()} />
      <LobbyButton title="关闭启动图" colours={COMMAND} onPress={() => Shell.closeSplashImage()} />
      <LobbyButton title="清除缓存" colours={COMMAND} onPress={() => Shell.clearCache()} />
      <LobbyButton title={verification ? '人机验证 · ' + verification : '人机验证'} colours={COMMAND} onPress={onVerify} />
      {SITE_PAGES.map((page) => (
        <LobbyButton key={page.title} title={page.title} colours={SITE_PAGE} onPress={() => openPage(domainOwn, page)} />
      ))}
      <LobbyButton title="内嵌网页 · 与大厅互发消息" colours={EMBEDDED} onPress={onEmbedded} />
      <Heading>收到的事件</Heading>
      <Lines lines={received} empty="还没有收到事件" />
      <Heading>游戏</Heading>
      {gamesError ? <Text style={styles.error}>{gamesError}</Text> : null}
    </ListScreen>
  );
}
