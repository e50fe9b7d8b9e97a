// The app's native modules and events, as the lobby uses them.
import {NativeEventEmitter, NativeModules} from 'react-native';

// The shell's commands.
export const Shell = NativeModules.ReactNativeModule;
export const Push = NativeModules.TalvenorPush;
export const Updates = NativeModules.TalvenorUpdates;
export const SplashScreen = NativeModules.SplashScreen;

// What native code tells the script layer, by event name.
export const EVENT_NAMES = ['navigatePersonalCenter', 'JPushInfo', 'SaveJPushRegId', 'nativeEvent', 'verifygetmsg'];
export const events = new NativeEventEmitter(NativeModules.NativeCallReact);

export const PUSH_EVENTS = {
  remoteNotificationArrived: '推送到达',
  remoteNotificationOpened: '推送打开',
  localNotification: '本地通知',
  customMessage: '自定义消息',
};
export const pushEvents = new NativeEventEmitter(Push);
