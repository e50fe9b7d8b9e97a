// The native commands as the bundle calls them: the first byte picks the command, the rest is the JSON
// text of its arguments, decoded as the script runtime decodes them and run as the module runs them,
// main-queue work included. The game parameters in the first argument then open the page the game
// page command would open, pushed and loaded, as it goes on when there is a navigation stack.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "common/GameModel.h"
#include "bridge/GameParametersLog.h"
#include "bridge/ReactNativeModule.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PageHarness.h"
#include "pages/HDWebController.h"
#include "pages/WKWebViewController.h"
#include "platform/script/ScriptCall.h"

namespace {

std::vector<kit::ScriptMethod> methods;
std::shared_ptr<ReactNativeModule> module;

// The page the game page command picks for these parameters, pushed and loaded, then gone again.
void openPage(const kit::Value& parameters)
{
    const auto model = GameModel::modelWithDictionary(parameters);
    if (!model)
        return;
    std::shared_ptr<kit::ViewController> page;
    if (model->webViewType == "WKWebView")
        page = WKWebViewController::initWithGameModel(model);
    else
        page = HDWebController::initWithGameModel(model);
    auto& harness = fuzz::PageHarness::shared();
    harness.navigation().pushViewController(page, false);
    harness.settle();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    fuzz::PageHarness::shared();
    module = ReactNativeModule::create();
    methods = module->exportedMethods();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t index = data[0] % methods.size();
    const auto& method = methods[index];
    const std::string json(fuzz::text(data + 1, size - 1));

    kit::ScriptCall call{kit::ScriptCall::argumentsFromJSON(json, method.argumentCount(), method.scriptName()), {}, {}};
    if (method.isPromise()) {
        call.resolve = [](kit::Value) {};
        call.reject = [](std::string, std::string) {};
    }
    try {
        module->invoke(index, call);
    } catch (const std::exception& error) {
        fuzz::finding(method.scriptName() + " threw (a module's command must not): " + error.what(), json);
    }
    fuzz::PageHarness::shared().settle();

    // The game page command's parameters: JSON text, as the bundle sends them.
    const kit::Value& first = call.argument(0);
    if (first.is_string()) {
        const auto& text = first.get_ref<const std::string&>();
        if (auto parsed = kit::parseJSON(text)) {
            loggableGameParameters(parsed.value());
            openPage(parsed.value());
        } else {
            loggableGameParametersText(text);
        }
    } else if (first.is_object()) {
        // The same parameters as an object, which mutations reach more easily than JSON inside a text.
        loggableGameParameters(first);
        openPage(first);
    }
    fuzz::PageHarness::shared().reset();
    return 0;
}
