// The end-to-end tests' React Native app: React Native's own JavaScript, and after this bundle's modules
// the test's own script (ProgramTest appends it), written against a small element API on React Native's
// components — h(type, props, ...children) with View, Text, Button and WebView, AppRegistry with
// rerender(), and NativeModules and NativeEventEmitter as globals — so that each test says in a few lines
// what its app does, and the program runs it as it runs a station's bundle.
import React, {useEffect, useState} from 'react';
import {
  AppRegistry as ReactNativeRegistry,
  NativeEventEmitter,
  NativeModules,
  Pressable,
  Text,
  View,
} from 'react-native';
import {WebView} from 'react-native-webview';

// A titled button, drawn as the title's text in a pressable view.
function Button({title, onPress, style, children, testID}) {
  const {color, fontSize, ...box} = Object.assign({}, ...[].concat(style || []));
  return (
    <Pressable testID={testID} onPress={onPress} style={[{alignItems: 'center', justifyContent: 'center'}, box]}>
      <Text style={{color, fontSize}}>{title !== undefined ? String(title) : children}</Text>
    </Pressable>
  );
}

// The element API's web view: the legacy web view unless useWebKit is true; messaging on when asked.
function TestWebView({useWebKit, messagingEnabled, onMessage, ...props}, ref) {
  const listen = onMessage || (messagingEnabled ? () => {} : undefined);
  return <WebView ref={ref} useWebKit={useWebKit === true} onMessage={listen} {...props} />;
}
const ForwardedWebView = React.forwardRef(TestWebView);

const types = {View, Text, Button, WebView: ForwardedWebView};

function h(type, props, ...children) {
  const resolved = typeof type === 'string' ? types[type] || type : type;
  return React.createElement(resolved, props, ...children);
}

// Every root re-renders on AppRegistry.rerender().
const roots = new Set();
function rerender() {
  roots.forEach((update) => update());
}

const AppRegistry = {
  registerComponent(name, provider) {
    function Root(props) {
      const [, setGeneration] = useState(0);
      useEffect(() => {
        const update = () => setGeneration((generation) => generation + 1);
        roots.add(update);
        return () => roots.delete(update);
      }, []);
      const App = provider();
      return App(props);
    }
    return ReactNativeRegistry.registerComponent(name, () => Root);
  },
  getAppKeys: () => ReactNativeRegistry.getAppKeys(),
  rerender,
};

Object.assign(globalThis, {h, View: 'View', Text: 'Text', Button: 'Button', WebView: 'WebView', AppRegistry,
  NativeModules, NativeEventEmitter});
