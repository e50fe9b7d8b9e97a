// The member's session with the station's site: signed in with account and password, kept across
// launches in AsyncStorage, and shown by the lobby.
import AsyncStorage from '@react-native-async-storage/async-storage';

import {update} from './store';

const SESSION_KEY = 'talvenor.session';

// The session kept from the last launch, if any.
export function restoreSession() {
  AsyncStorage.getItem(SESSION_KEY)
    .then((text) => {
      const session = text ? JSON.parse(text) : null;
      if (session && session.token && session.nickname) {
        update({session});
      }
    })
    .catch((error) => console.warn('the kept session cannot be read: ' + error.message));
}

// Signs in; resolves with the session, rejects with the site's message.
export async function signIn(domain, account, password) {
  const response = await fetch(domain + '/demo/api/login', {
    method: 'POST',
    headers: {'Content-Type': 'application/json'},
    body: JSON.stringify({account, password}),
  });
  const body = await response.json();
  if (!response.ok || !body.token) {
    throw new Error(body.message || '登录失败 (' + response.status + ')');
  }
  const session = {token: body.token, nickname: body.nickname};
  await AsyncStorage.setItem(SESSION_KEY, JSON.stringify(session));
  update({session});
  console.info('signed in as ' + session.nickname);
  return session;
}

export function signOut() {
  update({session: null});
  AsyncStorage.removeItem(SESSION_KEY).catch((error) => console.warn('the session was not forgotten: ' + error.message));
}
