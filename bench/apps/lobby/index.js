// The benchmarks' lobby, a React Native app measured on Talvenor's host and, the same source, on React
// Native for Web in a bare WebKitGTK window (index.web.js). The build bundles it both ways.
import {AppRegistry} from 'react-native';

import App from './src/App';

AppRegistry.registerComponent('TALVENOR', () => App);
