// The lobby's building blocks: a screen with its header, headings and buttons.
import React from 'react';
import {Pressable, ScrollView, StyleSheet, Text, View} from 'react-native';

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
});
