/*
 * Turns push notifications posted inside the process into script events, and answers two promise
 * calls of the bundle. One table pairs notification names with event names and drives both the
 * observers and the list of supported events. Observing starts once the module is fully made; from
 * then on a post is checked and forwarded on the thread that posted it.
 */
#include "platform/script/ScriptPushModule.h"

#include "platform/foundation/Log.h"
#include "platform/services/PushNotificationQueue.h"
#include "platform/foundation/MainQueue.h"
#include "platform/services/push/PushNotificationNames.h"
#include "platform/services/push/PushService.h"

namespace kit {
namespace {

struct PushEvent {
    const char* notification;
    const char* event;
};

// A row added here is both observed and listed in supportedEvents(), so the two cannot drift
// apart.
constexpr PushEvent pushEvents[] = {
    {PushRemoteNotificationArrivedNotification, "remoteNotificationArrived"},
    {PushRemoteNotificationOpenedNotification, "remoteNotificationOpened"},
    {PushLocalNotificationNotification, "localNotification"},
    {PushCustomMessageNotification, "customMessage"},
    {PushRegisteredNotification, "registered"},
};

}  // namespace

std::shared_ptr<ScriptPushModule> ScriptPushModule::create()
{
    std::shared_ptr<ScriptPushModule> module(new ScriptPushModule);
    // Not done in the constructor: weak_from_this() is empty until the shared_ptr exists, and the
    // handlers would then never find their module.
    module->observe();
    return module;
}

ScriptPushModule::ScriptPushModule()
{
    exportMethod({"", "takePendingNotifications:(ScriptResolve)resolve reject:(ScriptReject)reject", false},
                 [](const ScriptCall& call) { call.resolve(Value(PushNotificationQueue::shared().drain())); });
    exportMethod({"", "endpoint:(ScriptResolve)resolve reject:(ScriptReject)reject", false}, [](const ScriptCall& call) {
        // The token is read on the main queue. The resolve callable is copied into the task
        // because the call itself is only borrowed for the length of this handler.
        MainQueue::async([resolve = call.resolve] {
            const auto token = PushService::shared().deviceToken();
            resolve(token ? Value(*token) : Value());
        });
    });
}

ScriptPushModule::~ScriptPushModule()
{
    for (const auto token : observers_)
        NotificationCenter::defaultCenter().removeObserver(token);
}

std::vector<std::string> ScriptPushModule::supportedEvents() const
{
    std::vector<std::string> names;
    for (const auto& entry : pushEvents)
        names.emplace_back(entry.event);
    return names;
}

void ScriptPushModule::observe()
{
    // The handlers hold the module weakly: a post already under way on another thread when the module
    // goes finds it gone rather than half destroyed.
    for (const auto& entry : pushEvents) {
        observers_.push_back(NotificationCenter::defaultCenter().addObserver(
            entry.notification, nullptr,
            [weak = weak_from_this(), event = std::string(entry.event)](const Notification& notification) {
                // The locked pointer also keeps the module alive until forward() returns.
                if (auto module = weak.lock())
                    module->forward(event, notification);
            }));
    }
}

void ScriptPushModule::forward(const std::string& event, const Notification& notification)
{
    // Checked before the listeners, so a malformed payload is logged even when nobody is
    // subscribed.
    if (!notification.userInfo.is_object()) {
        log::warn("TalvenorPush: {} carries a {} where a payload dictionary was expected; dropped", notification.name,
                  notification.userInfo.type_name());
        return;
    }
    // Nobody to hear it: the pending queue keeps what the bundle must not miss.
    if (listenerCount() == 0 || !bridge()) {
        log::debug("TalvenorPush: no script listener for \"{}\"; dropped", event);
        return;
    }
    sendEventWithName(event, notification.userInfo);
}

}  // namespace kit
