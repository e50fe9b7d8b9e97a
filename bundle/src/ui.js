// The lobby's building blocks: a screen with its header, headings and buttons.
import React from 'react';
import {FlatList, Image, Modal, Pressable, ScrollView, StyleSheet, Text, View} from 'react-native';

// A screen: a strip under the status bar and a header, both in the lobby's blue so the bar's light text
// reads, then the content with a margin.
export function Screen({header, children}) {
  return (
    <ScrollView style={styles.screen} testID="screen">
      <View style={styles.statusStrip} />
      <View style={styles.header}>{header}</View>
      <View style={styles.content}>{children}</View>
    </ScrollView>
  );
}

// A screen whose content ends in a list: the same strip, header and content above the list's rows,
// which scroll with them and are pulled down to be loaded again.
export function ListScreen({header, children, data, renderItem, keyExtractor, refreshing, onRefresh}) {
  return (
    <FlatList
      style={styles.screen}
      testID="screen"
      data={data}
      renderItem={renderItem}
      keyExtractor={keyExtractor}
      refreshing={refreshing}
      onRefresh={onRefresh}
      ListHeaderComponent={
        <View>
          <View style={styles.statusStrip} />
          <View style={styles.header}>{header}</View>
          <View style={styles.content}>{children}</View>
        </View>
      }
    />
  );
}

// A game of the list: its picture, name and kind.
export function GameRow({game, domain, onPress}) {
  return (
    <Pressable testID={'game-' + game.id} accessibilityRole="button" onPress={onPress} style={styles.gameRow}>
      <Image source={{uri: domain + game.picture}} style={styles.gamePicture} />
      <Text style={styles.gameName}>{game.name}</Text>
      <Text style={styles.gameTag}>{game.tag}</Text>
    </Pressable>
  );
}

// A message over the screen, dimming it, with one button that closes it (Escape too).
export function MessageDialog({title, message, button, onClose}) {
  return (
    <Modal visible={Boolean(message)} transparent animationType="fade" onRequestClose={onClose}>
      <View style={styles.dim}>
        <View style={styles.dialog} testID="dialog">
          <Text style={styles.dialogTitle}>{title}</Text>
          <Text style={styles.dialogMessage}>{message}</Text>
          <Pressable accessibilityRole="button" onPress={onClose} style={styles.dialogButton}>
            <Text style={styles.link}>{button}</Text>
          </Pressable>
        </View>
      </View>
    </Modal>
  );
}

export function Heading({children}) {
  return <Text style={styles.heading}>{children}</Text>;
}

// Buttons stack with a hairline around each, so a long column still reads as separate buttons.
export function LobbyButton({title, onPress, colours}) {
  return (
    <View style={styles.hairline}>
      <Pressable accessibilityRole="button" onPress={onPress} style={[styles.button, {backgroundColor: colours.background}]}>
        <Text style={[styles.buttonTitle, {color: colours.text}]} numberOfLines={1}>{title}</Text>
      </Pressable>
    </View>
  );
}

export const COMMAND = {background: '#455F98', text: '#FFFFFF'};
export const SITE_PAGE = {background: '#E3E9F7', text: '#1B3A8C'};
export const EMBEDDED = {background: '#F5C542', text: '#1B3A8C'};

// Lines received, newest first, or what to show while there are none.
export function Lines({lines, empty}) {
  if (lines.length === 0) {
    return <Text style={styles.empty}>{empty}</Text>;
  }
  return lines.map((line, index) => <Text key={index} style={styles.line}>{line}</Text>);
}

export const styles = StyleSheet.create({
  screen: {flex: 1, backgroundColor: '#F8F8F8'},
  statusStrip: {height: 44, backgroundColor: '#1B3A8C'},
  header: {backgroundColor: '#1B3A8C', padding: 12},
  content: {padding: 12},
  title: {color: '#FFFFFF', fontSize: 22},
  subtitle: {color: '#FFFFFF', fontSize: 14},
  note: {color: '#C8D2F0', fontSize: 12},
  small: {color: '#C8D2F0', fontSize: 10},
  heading: {color: '#666666', fontSize: 13, padding: 3},
  hairline: {padding: 1},
  button: {height: 25, justifyContent: 'center', alignItems: 'center'},
  buttonTitle: {fontSize: 13},
  empty: {color: '#999999', fontSize: 13},
  line: {color: '#333333', fontSize: 12},
  gameRow: {flexDirection: 'row', alignItems: 'center', height: 56, marginHorizontal: 12, paddingHorizontal: 8,
    backgroundColor: '#FFFFFF', borderBottomWidth: 1, borderColor: '#E6E6E6'},
  gamePicture: {width: 40, height: 40, borderRadius: 8},
  gameName: {flex: 1, marginLeft: 12, fontSize: 15, color: '#222222'},
  gameTag: {fontSize: 12, color: '#1B3A8C', backgroundColor: '#E3E9F7', paddingHorizontal: 6, borderRadius: 4, overflow: 'hidden'},
  account: {flexDirection: 'row', alignItems: 'center', marginTop: 6},
  accountText: {flex: 1, color: '#FFFFFF', fontSize: 13},
  accountButton: {color: '#F5C542', fontSize: 13, paddingHorizontal: 6},
  field: {height: 40, borderWidth: 1, borderColor: '#C8D2F0', borderRadius: 4, backgroundColor: '#FFFFFF',
    paddingHorizontal: 10, marginBottom: 10, fontSize: 15},
  error: {color: '#C62828', fontSize: 13, marginBottom: 8},
  busy: {height: 25},
  textButton: {height: 30, justifyContent: 'center', alignItems: 'center'},
  link: {color: '#1B3A8C', fontSize: 13},
  dim: {flex: 1, backgroundColor: 'rgba(0,0,0,0.4)', justifyContent: 'center', alignItems: 'center'},
  dialog: {width: 270, backgroundColor: '#FFFFFF', borderRadius: 13, paddingTop: 18, alignItems: 'center', overflow: 'hidden'},
  dialogTitle: {fontSize: 17, color: '#000000'},
  dialogMessage: {fontSize: 13, color: '#333333', marginTop: 6, marginHorizontal: 16, marginBottom: 18, textAlign: 'center'},
  dialogButton: {alignSelf: 'stretch', height: 44, justifyContent: 'center', alignItems: 'center',
    borderTopWidth: 1, borderColor: '#DDDDDD'},
});
