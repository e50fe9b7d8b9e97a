#include "platform/script/host/ScriptHost.h"

#include "platform/foundation/MainQueue.h"
#include "platform/script/ScriptBridge.h"
#include "platform/script/ScriptRootView.h"
#include "platform/services/SplashScreen.h"

namespace kit {
namespace {

log::Level levelFrom(int level)
{
    switch (level) {
    case 0: return log::Level::debug;
    case 2: return log::Level::warn;
    case 3: return log::Level::error;
    default: return log::Level::info;
    }
}

}  // namespace

void ScriptHost::reportFatal(const ScriptError& error, const std::vector<std::weak_ptr<ScriptRootView>>& views)
{
    log::error("The script bundle cannot run: {}", error.describe());
    ScriptBridge::errors().notify(error);
    showFatal(error, views);
}

void ScriptHost::showFatal(const ScriptError& error, const std::vector<std::weak_ptr<ScriptRootView>>& views)
{
    // The launch screen waits for the bundle to take it down; a bundle that stopped never will.
    SplashScreen::hide();
    for (const auto& view : views)
        showError(view, error);
}

void ScriptHost::showError(const std::weak_ptr<ScriptRootView>& view, const ScriptError& error)
{
    MainQueue::async([view, error] {
        if (auto root = view.lock())
            root->showError(error);
    });
}

void ScriptHost::consoleLine(const std::weak_ptr<ScriptBridge>& bridge, int level, const std::string& line)
{
    const auto logLevel = levelFrom(level);
    log::write(logLevel, "[script] " + line);
    ScriptBridge::consoleLines().notify(logLevel, line);
    if (auto strong = bridge.lock())
        if (auto observer = strong->consoleObserver())
            observer(logLevel, line);
}

}  // namespace kit
