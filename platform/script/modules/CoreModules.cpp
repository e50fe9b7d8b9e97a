#include "platform/script/modules/CoreModules.h"

#include "platform/script/ScriptModule.h"
#include "platform/script/modules/AccessibilityManagerModule.h"
#include "platform/script/modules/AlertManagerModule.h"
#include "platform/script/modules/AppStateModule.h"
#include "platform/script/modules/AppearanceModule.h"
#include "platform/script/modules/AsyncStorageModule.h"
#include "platform/script/modules/AsyncStorageStore.h"
#include "platform/script/modules/BlobModule.h"
#include "platform/script/modules/BlobStore.h"
#include "platform/script/modules/ClipboardModule.h"
#include "platform/script/modules/DevSettingsModule.h"
#include "platform/script/modules/DeviceInfoModule.h"
#include "platform/script/modules/ExceptionsManagerModule.h"
#include "platform/script/modules/FileReaderModule.h"
#include "platform/script/modules/I18nManagerModule.h"
#include "platform/script/modules/ImageLoaderModule.h"
#include "platform/script/modules/KeyboardObserverModule.h"
#include "platform/script/modules/LinkingManagerModule.h"
#include "platform/script/modules/NetworkingModule.h"
#include "platform/script/modules/PlatformConstantsModule.h"
#include "platform/script/modules/SafeAreaContextModule.h"
#include "platform/script/modules/SettingsManagerModule.h"
#include "platform/script/modules/SourceCodeModule.h"
#include "platform/script/modules/StatusBarManagerModule.h"
#include "platform/script/modules/TimingModule.h"
#include "platform/script/modules/VibrationModule.h"
#include "platform/script/modules/WebSocketModule.h"

namespace kit {

std::vector<std::pair<std::string, std::shared_ptr<ScriptModule>>> makeCoreModules(std::weak_ptr<ScriptBridge> bridge)
{
    std::vector<std::pair<std::string, std::shared_ptr<ScriptModule>>> modules;
    // What React Native's JavaScript reads as it starts, and what its core libraries need.
    modules.emplace_back("PlatformConstants", PlatformConstantsModule::create());
    modules.emplace_back("DeviceInfo", DeviceInfoModule::create());
    modules.emplace_back("SourceCode", SourceCodeModule::create(std::move(bridge)));
    modules.emplace_back("Timing", TimingModule::create());
    modules.emplace_back("ExceptionsManager", ExceptionsManagerModule::create());
    modules.emplace_back("AppState", AppStateModule::create());
    modules.emplace_back("Appearance", AppearanceModule::create());
    modules.emplace_back("I18nManager", I18nManagerModule::create());
    modules.emplace_back("SettingsManager", SettingsManagerModule::create());
    modules.emplace_back("DevSettings", DevSettingsModule::create());
    modules.emplace_back("StatusBarManager", StatusBarManagerModule::create());
    modules.emplace_back("KeyboardObserver", KeyboardObserverModule::create());
    modules.emplace_back("AccessibilityManager", AccessibilityManagerModule::create());
    modules.emplace_back("LinkingManager", LinkingManagerModule::create());
    modules.emplace_back("AlertManager", AlertManagerModule::create());
    // fetch() reads every answer as a blob, and a web socket may take its messages as blobs, so these
    // share the bridge's blobs.
    const auto blobs = BlobStore::create();
    const auto webSockets = WebSocketModule::create(blobs);
    modules.emplace_back("Networking", NetworkingModule::create(blobs));
    modules.emplace_back("WebSocketModule", webSockets);
    modules.emplace_back("BlobModule", BlobModule::create(blobs, webSockets));
    modules.emplace_back("FileReaderModule", FileReaderModule::create(blobs));
    modules.emplace_back("ImageLoader", ImageLoaderModule::create());
    modules.emplace_back("Clipboard", ClipboardModule::create());
    modules.emplace_back("Vibration", VibrationModule::create());
    // react-native-safe-area-context, which nearly every app carries.
    modules.emplace_back("RNCSafeAreaContext", SafeAreaContextModule::create());
    // @react-native-async-storage/async-storage, on the app's one store, which every bridge shares.
    modules.emplace_back("RNCAsyncStorage", AsyncStorageModule::create(AsyncStorageStore::standard()));
    return modules;
}

}  // namespace kit
