// What the lobby shows of what native code said: kept here from the moment the bundle starts, so that
// nothing sent before the first screen is lost, and read by the screens through useLobbyState().
import {useSyncExternalStore} from 'react';

import {Shell, EVENT_NAMES, PUSH_EVENTS, Push, Updates, events, pushEvents} from './native';

// The newest events, one line each, in the room the lobby leaves below its buttons.
const MAX_EVENTS = 2;
const MAX_EVENT_TEXT = 46;

let state = {
  received: [],
  bundleVersion: null,
  pushEndpoint: null,
  verification: '',
  // The check's outcome while its dialog is up.
  verificationOutcome: '',
  session: null,
  games: [],
  gamesError: '',
  gamesLoading: false,
};
const subscribers = new Set();

export function update(change) {
  state = {...state, ...change};
  subscribers.forEach((subscriber) => subscriber());
}

export function useLobbyState() {
  return useSyncExternalStore(
    (subscriber) => {
      subscribers.add(subscriber);
      return () => subscribers.delete(subscriber);
    },
    () => state,
  );
}

function receive(text) {
  const line = text.length > MAX_EVENT_TEXT ? text.slice(0, MAX_EVENT_TEXT - 1) + '…' : text;
  update({received: [line, ...state.received].slice(0, MAX_EVENTS)});
}

for (const name of EVENT_NAMES) {
  events.addListener(name, (...body) => {
    const text = body.length === 0 ? name : name + ' ' + JSON.stringify(body[0]);
    console.info('event ' + text);
    receive(text);
  });
}

// The human check's outcome: the result's JSON, or the empty text when it did not pass.
events.addListener('verifygetmsg', (text) => {
  let result = null;
  try {
    result = text ? JSON.parse(text) : null;
  } catch (error) {
    result = null;
  }
  const passed = Boolean(result && result.validate);
  update({
    verification: passed ? '已通过 ' + String(result.validate).slice(0, 12) + '…' : '未通过',
    verificationOutcome: passed ? '验证通过' : '验证未通过，请再试一次',
  });
});

// Pushes join the list, and the address the station's server posts pushes to is shown once there is one.
for (const name of Object.keys(PUSH_EVENTS)) {
  pushEvents.addListener(name, (payload) => {
    console.info('push ' + name + ' ' + JSON.stringify(payload));
    receive(PUSH_EVENTS[name] + ' ' + JSON.stringify(payload));
  });
}
pushEvents.addListener('registered', (registration) => update({pushEndpoint: registration.endpoint}));
Push.endpoint().then((endpoint) => {
  if (endpoint && !state.pushEndpoint) {
    update({pushEndpoint: endpoint});
  }
});
Updates.bundleVersion().then((version) => update({bundleVersion: version}));

// A station registers with its own push key; the demo's is a placeholder the demo distributor accepts.
Shell.JPushAppKey({data: {appkey: 'talvenor-demo-key'}});

export function dismissVerificationOutcome() {
  update({verificationOutcome: ''});
}

// The human check: the station's server registers a challenge, the shell runs the puzzle.
export function verify(domain) {
  update({verification: '进行中…'});
  fetch(domain + '/demo/gt/register-slide')
    .then((response) => response.json())
    .then((registration) => Shell.verifyView(JSON.stringify(registration)))
    .catch((error) => update({verification: '无法注册：' + error.message}));
}
