// What a game page's web process tells the UI process. The page's scripts run there, so any bytes may
// arrive: the user messages' parameters, serialised as they cross between the processes (or as
// GVariant text, as the engine's test hook takes them), are read by the GTK backend's readers, and a
// bound method's call goes on to the legacy game page and to the component pages' shared object; a
// script message goes to the modern game page's handlers. And a page may navigate anywhere: each game
// page gives each address exactly one decision.
//
// Input: a byte picking the message, a byte picking serialised or text parameters, then the parameters
// (for a script message: its handler's name, then the body's JSON text; for a navigation: the address).
#include <fuzzer/FuzzedDataProvider.h>
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/PageHarness.h"
#include "pages/AppInvokeModel.h"
#include "pages/HDWebController.h"
#include "pages/WKWebViewController.h"
#include "platform/foundation/Unique.h"
#include "platform/gtk/PageMessages.h"
#include "platform/gtk/extension/PageObjectsMessage.h"
#include "platform/gtk/extension/ScriptContextMessage.h"
#include "platform/script/ScriptWebView.h"
#include "platform/web/UserGesture.h"

namespace {

using Variant = kit::Unique<GVariant, g_variant_unref>;

enum class Message {
    pageObjectCalled,
    pageLog,
    scriptContextCreated,
    scriptMessage,
    navigation,
    kMaxValue = navigation
};

// The parameters as the UI process gets them: checked by GLib as untrusted serialised data of the type
// the message says, or parsed from text into whatever type the text gives.
Variant parameters(const char* type, bool asText, const std::string& bytes)
{
    if (asText)
        return Variant(g_variant_parse(nullptr, bytes.c_str(), nullptr, nullptr, nullptr));
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    Variant variant(g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(type), data, FALSE)));
    g_bytes_unref(data);
    return variant;
}

kit::testing::RecordingWebContent& newestContent()
{
    return *fuzz::PageHarness::shared().engine().contents.back();
}

// A legacy game page and a component page, each with the document of serial 1 loaded; their contents'
// clients are where the backend delivers.
struct LegacyPages {
    std::shared_ptr<kit::WebContentClient> game;
    std::shared_ptr<kit::WebContentClient> component;
    std::shared_ptr<kit::ScriptWebView> componentView;

    LegacyPages()
    {
        auto& harness = fuzz::PageHarness::shared();
        auto page = HDWebController::initWithGameModel(GameModel::modelWithDictionary(
            {{"blockRotation", 2}, {"gameUrl", "http://game.test/play"}, {"memberToken", "tk-8f2a91c3"}}));
        harness.navigation().pushViewController(page, false);
        harness.settle();
        game = newestContent().client();
        game->scriptContextCreated(std::make_shared<kit::ScriptContext>(1, "http://game.test/play"));

        componentView = kit::ScriptWebView::create(false);
        componentView->setMessagingEnabled(true);
        componentView->setMessaginEnableName("Bridge");
        componentView->setSource({"http://game.test/component", std::nullopt, ""});
        component = newestContent().client();
        component->scriptContextCreated(std::make_shared<kit::ScriptContext>(1, "http://game.test/component"));
        harness.settle();
    }
};

void deliverCall(const kit::gtk::PageObjectCall& call)
{
    LegacyPages pages;
    const kit::UserGestureScope gesture(call.userGesture);
    pages.game->pageObjectCalled(call.contextSerial, call.object, call.method, call.arguments);
    pages.component->pageObjectCalled(call.contextSerial, call.object, call.method, call.arguments);
    fuzz::PageHarness::shared().settle();
}

void deliverContext(const kit::gtk::ScriptContextCreated& created)
{
    LegacyPages pages;
    for (const auto& client : {pages.game, pages.component})
        client->scriptContextCreated(std::make_shared<kit::ScriptContext>(created.serial, created.address));
    fuzz::PageHarness::shared().settle();
}

void deliverScriptMessage(FuzzedDataProvider& input)
{
    auto& harness = fuzz::PageHarness::shared();
    auto page = WKWebViewController::initWithGameModel(GameModel::modelWithDictionary(
        {{"blockRotation", 1}, {"gameUrl", "http://game.test/play"}, {"webViewType", "WKWebView"}}));
    harness.navigation().pushViewController(page, false);
    harness.settle();
    kit::WebScriptMessage message;
    message.name = input.ConsumeRandomLengthString(64);
    const std::string body = input.ConsumeRemainingBytesAsString();
    auto parsed = kit::parseJSON(body);
    message.body = parsed ? std::move(parsed).value() : kit::Value(body);
    newestContent().client()->scriptMessageReceived(message);
    harness.settle();
}

void decideNavigation(const std::string& address)
{
    const auto url = kit::URL::parse(address);
    if (!url)
        return;
    auto& harness = fuzz::PageHarness::shared();
    for (const char* type : {"UIWebView", "WKWebView"}) {
        auto model = GameModel::modelWithDictionary(
            {{"blockRotation", 2}, {"gameUrl", "http://game.test/play"}, {"webViewType", type}});
        std::shared_ptr<kit::ViewController> page;
        if (model->webViewType == "WKWebView")
            page = WKWebViewController::initWithGameModel(model);
        else
            page = HDWebController::initWithGameModel(model);
        harness.navigation().pushViewController(page, false);
        harness.settle();
        // Shared, since a page could still hold the handler after this input.
        auto answers = std::make_shared<int>(0);
        newestContent().client()->decideNavigationAction(kit::WebNavigationAction(kit::URLRequest(*url)),
                                                         [answers](kit::WKNavigationActionPolicy) { ++*answers; });
        harness.settle();
        if (*answers != 1)
            fuzz::finding(std::string("a ") + type + " game page answered a navigation " + std::to_string(*answers)
                              + " times",
                          address);
        harness.reset();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    fuzz::PageHarness::shared();
    kit::ScriptWebView::setContextHook(AppInvokeModel::getInstance());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto message = input.ConsumeEnum<Message>();
    if (message == Message::scriptMessage) {
        deliverScriptMessage(input);
        fuzz::PageHarness::shared().reset();
        return 0;
    }
    if (message == Message::navigation) {
        decideNavigation(input.ConsumeRemainingBytesAsString());
        return 0;
    }
    const bool asText = input.ConsumeBool();
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    switch (message) {
    case Message::pageObjectCalled:
        if (const auto variant = parameters(kit::gtk::PageObjectCalledFormat, asText, bytes))
            if (const auto call = kit::gtk::pageObjectCallFrom(variant.get()))
                deliverCall(*call);
        break;
    case Message::pageLog:
        if (const auto variant = parameters(kit::gtk::PageLogFormat, asText, bytes))
            kit::gtk::pageLogFrom(variant.get());
        break;
    case Message::scriptContextCreated:
        if (const auto variant = parameters(kit::gtk::ScriptContextCreatedFormat, asText, bytes))
            if (const auto created = kit::gtk::scriptContextCreatedFrom(variant.get()))
                deliverContext(*created);
        break;
    case Message::scriptMessage:
    case Message::navigation:
        break;
    }
    fuzz::PageHarness::shared().reset();
    return 0;
}
