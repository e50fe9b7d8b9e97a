// The root component "TALVENOR": the lobby, or the page embedded in it. Its initial properties are the
// station's: stationCode, domainOwn, phoneId and appVersion.
import React, {useEffect, useState} from 'react';

import Embedded from './Embedded';
import {loadGames} from './games';
import Lobby from './Lobby';
import Login from './Login';
import {SplashScreen} from './native';
import {restoreSession} from './session';
import {dismissVerificationOutcome, useLobbyState, verify} from './store';
import {MessageDialog} from './ui';

export default function App(station) {
  const lobby = useLobbyState();
  // 'lobby', 'embedded' or 'login'.
  const [screen, setScreen] = useState('lobby');
  // The launch screen waits for the bundle: the lobby is drawn, so it can go.
  useEffect(() => {
    SplashScreen.hide();
    restoreSession();
    loadGames(station.domainOwn);
  }, [station.domainOwn]);

  if (screen === 'embedded') {
    return <Embedded station={station} received={lobby.received} onBack={() => setScreen('lobby')} />;
  }
  if (screen === 'login') {
    return <Login domain={station.domainOwn} onDone={() => setScreen('lobby')} />;
  }
  return (
    <>
      <Lobby
        station={station}
        lobby={lobby}
        onVerify={() => verify(station.domainOwn)}
        onEmbedded={() => setScreen('embedded')}
        onSignIn={() => setScreen('login')}
      />
      <MessageDialog title="人机验证" message={lobby.verificationOutcome} button="知道了" onClose={dismissVerificationOutcome} />
    </>
  );
}
