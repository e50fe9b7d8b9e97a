// Talvenor's shipped lobby, a React Native app: `talvenor bundle build bundle --out FILE` (the build does
// it) bundles it for ios with the pinned Metro.
import {AppRegistry} from 'react-native';

import App from './src/App';

AppRegistry.registerComponent('TALVENOR', () => App);
