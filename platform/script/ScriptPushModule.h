#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/script/ScriptEventEmitter.h"

namespace kit {

// NativeModules.TalvenorPush: hands pushes to the bundle. Built into every bridge, which owns it.
//
//   const push = new NativeEventEmitter(NativeModules.TalvenorPush);
//   push.addListener('remoteNotificationOpened', (payload) => { … });
//   NativeModules.TalvenorPush.takePendingNotifications().then((payloads) => { … });
//
// While it lives, the module observes the default notification centre for the four push names of
// PushNotificationNames.h and sends each as an event whose body is the notification's userInfo, the
// payload dictionary, unchanged: "remoteNotificationArrived", "remoteNotificationOpened",
// "localNotification" and "customMessage"; and "registered" ({endpoint}) when the app gets the address
// its server posts pushes to, which endpoint() also gives (a promise: the text, or null before
// registration). Posts may come from any thread; the events reach the
// script in the order they were posted. A payload that is not a dictionary is logged and dropped.
//
// An event posted while the bundle has no listener on this module (listenerCount() is 0: before the
// bundle subscribed, or after it removed its last listener), or once its bridge is gone, is dropped,
// not kept for later. What must not be lost is kept by the shell in PushNotificationQueue (the
// notification that launched the app, and the ones the member opened), and
// takePendingNotifications() — a promise on the module queue — hands over that queue, front first,
// and empties it. A bundle therefore subscribes first and takes the pending ones afterwards.
//
// The observers go with the module: a bridge that is destroyed (on a reload, say) takes its module
// along and hears nothing more; the next bridge's module observes afresh.
class ScriptPushModule : public ScriptEventEmitter, public std::enable_shared_from_this<ScriptPushModule> {
public:
    static std::shared_ptr<ScriptPushModule> create();
    ~ScriptPushModule() override;

    std::vector<std::string> supportedEvents() const override;

private:
    ScriptPushModule();
    void observe();
    // On the posting thread.
    void forward(const std::string& event, const Notification& notification);

    std::vector<NotificationCenter::ObserverToken> observers_;
};

}  // namespace kit
