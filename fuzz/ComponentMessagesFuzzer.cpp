// The messages of the legacy pages inside the bundle's screens travel to the bundle as addresses in the
// private messaging scheme, which the component's web view decodes as the page navigates to them.
// Either the input is a page's message, which must arrive at the bundle as it was sent, or it is an
// address some page navigates to, whatever it holds, which gets exactly one decision.
//
// Input: a byte picking the mode and one picking the component's messaging name, then the message or
// the address.
#include <fuzzer/FuzzedDataProvider.h>
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/PageHarness.h"
#include "platform/script/ScriptWebView.h"

namespace {

const char* const messagingNames[] = {"Bridge", "", "ReactNativeWebView", "rn_2-x.y~z"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    fuzz::PageHarness::shared();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool isMessage = input.ConsumeBool();
    const char* name = input.PickValueInArray(messagingNames);
    const std::string text = input.ConsumeRemainingBytesAsString();

    auto& harness = fuzz::PageHarness::shared();
    std::vector<kit::Value> events;
    auto view = kit::ScriptWebView::create(false);
    view->setOnMessage([&events](kit::Value event) { events.push_back(std::move(event)); });
    view->setMessagingEnabled(true);
    view->setMessaginEnableName(name);
    view->setSource({"http://game.test/component", std::nullopt, ""});
    auto& content = *harness.engine().contents.back();
    const std::size_t loadsBefore = content.requests.size();

    std::string address = text;
    if (isMessage) {
        view->webPostMessage(text);
        if (content.requests.size() == loadsBefore) {
            if (!text.empty())
                fuzz::finding("a page's message did not leave for the bundle", text);
            harness.reset();
            return 0;
        }
        address = content.requests.back().url.absoluteString();
    }

    const auto url = kit::URL::parse(address);
    if (url) {
        if (!content.decide(kit::WebNavigationAction(kit::URLRequest(*url))))
            fuzz::finding("a navigation did not get exactly one decision", address);
        harness.settle();
    }
    // Text that is not UTF-8 cannot be a script's string, so it never needs to arrive.
    if (isMessage && g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        const std::string arrived = events.size() == 1 && events[0].contains("data") && events[0]["data"].is_string()
            ? events[0]["data"].get<std::string>()
            : std::string("(no message)");
        if (arrived != text)
            fuzz::finding("a page's message arrived at the bundle changed", text, arrived);
    }
    harness.reset();
    return 0;
}
