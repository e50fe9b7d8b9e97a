import React, {useEffect, useState} from 'react';
import {FlatList, Pressable, StyleSheet, Text, TextInput, View} from 'react-native';

import {firstScreenDrawn, shown} from './drawn';

const COLOURS = ['#e6194b', '#3cb44b', '#ffe119', '#4363d8', '#f58231', '#911eb4', '#46f0f0', '#f032e6'];
const ROW_HEIGHT = 44;
const ROWS = Array.from({length: 1000}, (_, i) => ({key: String(i), title: `Draw ${i + 1}`, colour: COLOURS[i % COLOURS.length]}));
// How long the work button keeps the JavaScript busy.
const WORK_MS = 200;

function Row({item}) {
  return (
    <View style={styles.row}>
      <View style={[styles.box, {backgroundColor: item.colour}]} />
      <Text style={styles.title}>{item.title}</Text>
    </View>
  );
}

const layoutOf = (_, index) => ({length: ROW_HEIGHT, offset: ROW_HEIGHT * index, index});

export default function App() {
  const [count, setCount] = useState(0);
  const [worked, setWorked] = useState(0);
  const [text, setText] = useState('');
  useEffect(() => {
    firstScreenDrawn();
  }, []);
  useEffect(() => {
    shown('count', count);
  }, [count]);
  useEffect(() => {
    shown('worked', worked);
  }, [worked]);
  useEffect(() => {
    shown('text', text.length);
  }, [text]);
  const work = () => {
    const end = Date.now() + WORK_MS;
    while (Date.now() < end) {
      // Busy: nothing else runs on this thread meanwhile.
    }
    setWorked(n => n + 1);
  };
  return (
    <View style={styles.screen}>
      <View style={styles.header}>
        <Pressable testID="counter" style={styles.button} onPress={() => setCount(n => n + 1)}>
          <Text testID="count" style={styles.buttonText}>{`Pressed ${count}`}</Text>
        </Pressable>
        <Pressable testID="work" style={styles.button} onPress={work}>
          <Text testID="worked" style={styles.buttonText}>{`Worked ${worked}`}</Text>
        </Pressable>
      </View>
      <TextInput testID="input" style={styles.input} placeholder="Search draws" value={text} onChangeText={setText} />
      <FlatList testID="list" style={styles.list} data={ROWS} renderItem={Row} getItemLayout={layoutOf} />
    </View>
  );
}

const styles = StyleSheet.create({
  screen: {flex: 1, backgroundColor: '#ffffff'},
  // Below the phone's status bar.
  header: {flexDirection: 'row', paddingTop: 50, paddingHorizontal: 12, paddingBottom: 8, backgroundColor: '#20242c'},
  button: {flex: 1, height: 40, marginHorizontal: 4, borderRadius: 8, backgroundColor: '#3d7bfd', justifyContent: 'center'},
  buttonText: {color: '#ffffff', fontSize: 16, textAlign: 'center'},
  input: {height: 40, margin: 12, paddingHorizontal: 10, borderWidth: 1, borderColor: '#c0c4cc', borderRadius: 6, fontSize: 16},
  list: {flex: 1},
  row: {height: ROW_HEIGHT, flexDirection: 'row', alignItems: 'center', paddingHorizontal: 12, borderBottomWidth: 1, borderBottomColor: '#eeeeee'},
  box: {width: 20, height: 20, borderRadius: 4, marginRight: 12},
  title: {fontSize: 16, color: '#20242c'},
});
