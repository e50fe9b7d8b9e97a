// The same lobby on React Native for Web: registered as on the phone, then run into the page's root.
import {AppRegistry} from 'react-native';

import App from './src/App';

AppRegistry.registerComponent('TALVENOR', () => App);
AppRegistry.runApplication('TALVENOR', {rootTag: document.getElementById('root')});
