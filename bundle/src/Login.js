// The sign-in form: account and password, answered by the station's site.
import React, {useRef, useState} from 'react';
import {ActivityIndicator, Pressable, Text, TextInput, View} from 'react-native';

import {signIn} from './session';
import {COMMAND, LobbyButton, Screen, styles} from './ui';

export default function Login({domain, onDone}) {
  const [account, setAccount] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const passwordField = useRef(null);

  const submit = () => {
    if (busy) {
      return;
    }
    setBusy(true);
    setError('');
    signIn(domain, account.trim(), password)
      .then(() => onDone())
      .catch((failure) => {
        setError(failure.message);
        setBusy(false);
      });
  };

  return (
    <Screen header={<Text style={styles.title}>会员登录</Text>}>
      <TextInput testID="account" style={styles.field} placeholder="账号" value={account} onChangeText={setAccount}
        autoCapitalize="none" autoCorrect={false} autoFocus returnKeyType="next" submitBehavior="submit"
        onSubmitEditing={() => passwordField.current && passwordField.current.focus()} />
      <TextInput testID="password" ref={passwordField} style={styles.field} placeholder="密码" value={password}
        onChangeText={setPassword} secureTextEntry maxLength={32} returnKeyType="go" onSubmitEditing={submit} />
      {error ? <Text testID="login-error" style={styles.error}>{error}</Text> : null}
      {busy ? <ActivityIndicator style={styles.busy} color="#1B3A8C" /> : <LobbyButton title="登录" colours={COMMAND} onPress={submit} />}
      <View style={styles.hairline}>
        <Pressable accessibilityRole="button" onPress={onDone} style={styles.textButton}>
          <Text style={styles.link}>返回大厅</Text>
        </Pressable>
      </View>
    </Screen>
  );
}
