// On Talvenor the launch screen goes once the first screen is drawn; the benchmarks read what changes
// from kit's views themselves, so nothing else is told.
import {NativeModules} from 'react-native';

export function firstScreenDrawn() {
  NativeModules.SplashScreen?.hide();
}

export function shown() {}
