#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kit {

class ScriptBridge;
class ScriptModule;

// The native modules React Native's own JavaScript asks for at start and for its core views, under
// the names it knows them by, made fresh for each bridge. Listed here rather than registered from
// their own files, so that a static library cannot leave one out. `bridge` is the bridge being set
// up, for the modules whose constants depend on it (SourceCode's scriptURL is its bundle's address);
// it is held weakly.
std::vector<std::pair<std::string, std::shared_ptr<ScriptModule>>> makeCoreModules(std::weak_ptr<ScriptBridge> bridge);

}  // namespace kit
