#include "platform/script/modules/SourceCodeModule.h"

#include <glib.h>

#include <filesystem>

#include "platform/foundation/Log.h"
#include "platform/foundation/Unique.h"
#include "platform/foundation/URL.h"
#include "platform/script/ScriptBridge.h"

namespace kit {

std::shared_ptr<SourceCodeModule> SourceCodeModule::create(std::weak_ptr<ScriptBridge> bridge)
{
    return std::shared_ptr<SourceCodeModule>(new SourceCodeModule(std::move(bridge)));
}

std::string SourceCodeModule::scriptURLFor(const std::string& location)
{
    if (location.empty())
        return {};
    if (location.front() != '/' && URL::parse(location))
        return location;
    std::error_code failed;
    const auto absolute = std::filesystem::absolute(location, failed);
    Unique<char, g_free> uri(g_filename_to_uri(failed ? location.c_str() : absolute.c_str(), nullptr, nullptr));
    if (!uri) {
        log::error("SourceCode: the bundle location \"{}\" makes no file address; scriptURL is empty", location);
        return {};
    }
    return uri.get();
}

Value SourceCodeModule::constantsToExport()
{
    const auto bridge = owner_.lock();
    return {{"scriptURL", bridge ? scriptURLFor(bridge->bundleURL()) : std::string()}};
}

}  // namespace kit
