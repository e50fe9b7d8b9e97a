#pragma once

#include <memory>

#include "platform/script/ScriptModule.h"

// NativeModules.TalvenorUpdates: tells the bundle which bundle version it is, so the lobby can show it.
//
//   NativeModules.TalvenorUpdates.bundleVersion().then((version) => { … });
//
// The promise gives the version of the bundle this launch runs (an installed update's, or the shipped
// bundle's), or null before the app has chosen one. Runs on the module queue.
class BundleUpdatesModule : public kit::ScriptModule {
public:
    static std::shared_ptr<BundleUpdatesModule> create();

private:
    BundleUpdatesModule();
};
