// The root component "TALVENOR": the lobby, or the page embedded in it. Its initial properties are the
// station's: stationCode, domainOwn, phoneId and appVersion.
import React, {useEffect, useState} from 'react';

import Embedded from './Embedded';
import Lobby from './Lobby';
import {SplashScreen} from './native';
import {useLobbyState, verify} from './store';

export default function App(station) {
  const lobby = useLobbyState();
  const [embedded, setEmbedded] = useState(false);
  // The launch screen waits for the bundle: the lobby is drawn, so it can go.
  useEffect(() => SplashScreen.hide(), []);

  if (embedded) {
    return <Embedded station={station} received={lobby.received} onBack={() => setEmbedded(false)} />;
  }
  return (
    <Lobby
      station={station}
      bundleVersion={lobby.bundleVersion}
      pushEndpoint={lobby.pushEndpoint}
      verification={lobby.verification}
      received={lobby.received}
      onVerify={() => verify(station.domainOwn)}
      onEmbedded={() => setEmbedded(true)}
    />
  );
}
