#include "platform/services/push/PushService.h"

#include <gio/gio.h>

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/push/DesktopNotifications.h"
#include "platform/services/push/PushNotificationNames.h"
#include "platform/services/push/PushPayload.h"
#include "platform/services/push/UnifiedPushConnector.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"

namespace kit {

PushService& PushService::shared()
{
    static PushService* const service = new PushService;
    return *service;
}

namespace {

// What a shown notification carries to its open action.
std::string targetOf(const PushNotification& notification)
{
    return toJSON({{"remote", notification.isRemote},
                   {"identifier", notification.identifier},
                   {"title", notification.title},
                   {"body", notification.body},
                   {"payload", notification.userInfo}});
}

// Any process of the member's on the session bus may open a notification with any target: it is
// bounded before it is parsed.
Result<PushNotification> notificationOf(const std::string& target)
{
    const auto parsed = parsePushJSON(target, maximumNotificationTargetBytes);
    if (!parsed)
        return Result<PushNotification>::failure(parsed.error());
    const Value& fields = parsed.value();
    if (!fields.is_object() || !fields.contains("payload") || !fields["payload"].is_object())
        return Result<PushNotification>::failure("not one of this app's notifications");
    return PushNotification{fields.value("identifier", ""), fields.value("title", ""), fields.value("body", ""),
                            fields["payload"], fields.value("remote", false)};
}

}  // namespace

void PushService::attach(GApplication* application, GDBusConnection* bus, std::string appId, std::string appName)
{
    reset();
    appId_ = std::move(appId);
    appName_ = std::move(appName);
    if (!application || !bus)
        return;
    bus_ = GRef<GDBusConnection>::retain(bus);
    notifications_ = std::make_unique<DesktopNotifications>(application, bus_.get());
}

void PushService::reset()
{
    connector_.reset();
    notifications_.reset();
    bus_.reset();
    delegate_.reset();
    deviceToken_.reset();
    grantedTypes_ = 0;
    handled_ = 0;
}

bool PushService::isAvailable() const
{
    return static_cast<bool>(bus_);
}

void PushService::setup(const Value& launchOptions, const std::string& appKey, const std::string& channel, bool production)
{
    log::info("push: set up with the application key {}, channel \"{}\", production {}, launch options {}", appKey,
              channel, production, toJSON(launchOptions));
}

void PushService::registerForRemoteNotificationConfig(long types, std::weak_ptr<PushServiceDelegate> delegate)
{
    delegate_ = std::move(delegate);
    if (!bus_) {
        log::warn("push: the app is not on a session bus; remote and desktop notifications are unavailable");
        return;
    }
    notifications_->capabilities([this, types](const std::vector<std::string>& capabilities) {
        const auto has = [&](const char* name) { return std::find(capabilities.begin(), capabilities.end(), name) != capabilities.end(); };
        long granted = 0;
        if (!capabilities.empty())
            granted |= PushAuthorizationOptionAlert;
        if (has("sound"))
            granted |= PushAuthorizationOptionSound;
        grantedTypes_ = types & granted;
        log::info("push: notification types asked {}, granted {}", types, grantedTypes_);
    });
    if (!connector_) {
        connector_ = UnifiedPushConnector::create(
            bus_.get(), appId_, connectorToken(),
            {[](const std::string& endpoint) {
                 log::info("push: the endpoint is {}", endpoint);
                 if (auto delegate = Application::shared().delegate())
                     delegate->didRegisterForRemoteNotificationsWithDeviceToken(Application::shared(), endpoint);
             },
             [this](const std::string& bytes) { receive(bytes); },
             [this] {
                 deviceToken_.reset();
                 log::warn("push: unregistered by the distributor; registering again at the next registration");
             }});
    }
    if (connector_)
        connector_->registerApp(appName_);
}

void PushService::registerDeviceToken(const std::string& token)
{
    deviceToken_ = token;
    log::info("push: device token registered");
    NotificationCenter::defaultCenter().post(PushRegisteredNotification, nullptr, Value{{"endpoint", token}});
}

void PushService::handleRemoteNotification(const Value&)
{
    ++handled_;
}

void PushService::receive(const std::string& bytes)
{
    auto message = PushMessage::classify(bytes);
    switch (message.kind) {
    case PushMessage::Kind::unusable:
        log::warn("push: a message was dropped: {}", message.reason);
        return;
    case PushMessage::Kind::customMessage:
        NotificationCenter::defaultCenter().post(PushServiceDidReceiveMessageNotification, nullptr, message.payload);
        return;
    case PushMessage::Kind::remoteNotification: {
        const auto texts = NotificationTexts::of(message.payload, appName_);
        present({"", texts.title, texts.body, std::move(message.payload), true});
        return;
    }
    }
}

void PushService::presentLocalNotification(const LocalNotification& notification)
{
    present({notification.identifier, notification.title.empty() ? appName_ : notification.title, notification.body,
             notification.userInfo, false});
}

void PushService::present(PushNotification notification)
{
    auto delegate = delegate_.lock();
    if (Application::shared().applicationState() == UIApplicationStateActive && delegate) {
        // Alert only: a notification in front is shown, without a sound of its own or a badge.
        delegate->willPresentNotification(notification, [this, notification](long options) {
            if (options & PushPresentationOptionAlert)
                show(notification);
        });
        return;
    }
    show(notification);
}

void PushService::show(const PushNotification& notification)
{
    if (!notifications_) {
        log::info("push: no session bus; a notification is not shown");
        return;
    }
    notifications_->show({notification.title, notification.body, targetOf(notification)});
}

void PushService::opened(const std::string& target)
{
    const auto notification = notificationOf(target);
    if (!notification) {
        log::warn("push: an opened notification was ignored: {}", notification.error());
        return;
    }
    if (activationHandler_)
        activationHandler_();
    // Opened before any registration (the one that started the app): the app's delegate handles it.
    auto delegate = delegate_.lock();
    if (!delegate)
        delegate = std::dynamic_pointer_cast<PushServiceDelegate>(Application::shared().delegate());
    if (delegate)
        delegate->didReceiveNotificationResponse(notification.value(), [] {});
}

std::optional<Value> PushService::remotePayloadOf(const std::string& target)
{
    const auto notification = notificationOf(target);
    if (!notification || !notification.value().isRemote)
        return std::nullopt;
    return notification.value().userInfo;
}

std::string PushService::connectorToken()
{
    auto defaults = UserDefaults::standard();
    if (auto kept = defaults->stringForKey(tokenDefaultsKey); kept && !kept->empty())
        return *kept;
    char* made = g_uuid_string_random();
    const std::string token = made;
    g_free(made);
    defaults->setObject(tokenDefaultsKey, token);
    return token;
}

}  // namespace kit
