/*
 * Loads a page whose script calls bound objects while the document is still being parsed, and
 * checks both ends of each call. Answers fixed in advance are read back from the page through
 * window.seen, while a call without an answer has to arrive at CallRecorder through the view's
 * delegate. Delegate and page objects are set once, before the first load, and the same checks
 * then run for two documents in one view. The log is searched after both loads, and again after a
 * script error raised on purpose.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/support/WebTest.h"
#include "tests/unit/support/LogLines.h"

namespace kit::testing {
namespace {

using PageObjectsTest = WebTest;

// Calls and contexts are kept in order of arrival, so the serial of the latest call can be
// compared with that of the latest context.
struct CallRecorder : LegacyWebViewDelegate {
    struct Call {
        std::uint64_t serial;
        std::string object;
        std::string method;
        Value arguments;
    };
    std::vector<Call> calls;
    std::vector<std::uint64_t> contexts;
    int finished = 0;

    void webViewDidFinishLoad(const std::shared_ptr<LegacyWebView>&) override { ++finished; }
    void didCreateJavaScriptContext(const std::shared_ptr<LegacyWebView>&, const std::shared_ptr<ScriptContext>& context) override
    {
        contexts.push_back(context->serial());
    }
    void pageObjectCalled(const std::shared_ptr<LegacyWebView>&, std::uint64_t serial, const std::string& object,
                          const std::string& method, const Value& arguments) override
    {
        calls.push_back({serial, object, method, arguments});
    }
};

ScriptPageObjects appObjects()
{
    ScriptPageObjects objects;
    // getDeviceType and isWebView carry a ready value, which the page gets straight back. popToUp
    // has none, so it is the call expected at the delegate. The third field of getDeviceType is
    // text for the log, awaited below as "[page] _______________ios".
    objects.objects = {
        {"AppInvokeModel", {{"getDeviceType", Value("ios"), "_______________ios"}, {"popToUp", std::nullopt, std::nullopt}}},
        {"CallNative", {{"isWebView", Value(true), std::nullopt}}},
    };
    objects.logExceptions = true;
    objects.consoleLogProperty = true;
    return objects;
}

// The page tries everything at once, before any load has finished, and keeps what it saw.
constexpr char pageScript[] = R"(<script>
window.seen = {
  device: AppInvokeModel.getDeviceType(),
  webView: CallNative.isWebView(),
  postMessage: typeof AppInvokeModel.postMessage,
  callNativeDevice: typeof CallNative.getDeviceType,
  console: typeof console.log,
};
AppInvokeModel.popToUp('+&% 中文', 2);
window['console.log']('a text', 42);
</script>)";

TEST_F(PageObjectsTest, BoundObjectsAnswerInThePageAndMainQueueCallsReachTheDelegateInEveryDocument)
{
    LogLines log;
    serve([](const HttpRequest&) { return html(pageScript); });
    auto view = legacyView();
    auto delegate = std::make_shared<CallRecorder>();
    view->setDelegate(delegate);
    view->setPageObjects(appObjects());

    for (int document = 1; document <= 2; ++document) {
        view->loadRequest(request(address("/page" + std::to_string(document))));
        // Both counts must equal the document number at the same moment: 1 and 1, then 2 and 2. A
        // second popToUp report for one document would overshoot, and the wait would fail.
        ASSERT_TRUE(waitUntil([&] { return delegate->finished == document && delegate->calls.size() == size_t(document); }));
        const auto seen = Value::parse(view->stringByEvaluatingJavaScriptFromString("JSON.stringify(window.seen)"));
        EXPECT_EQ(seen, Value::parse(R"({"device":"ios","webView":true,"postMessage":"undefined",
                                         "callNativeDevice":"undefined","console":"function"})"));
        const auto& call = delegate->calls.back();
        EXPECT_EQ(call.object, "AppInvokeModel");
        EXPECT_EQ(call.method, "popToUp");
        EXPECT_EQ(call.arguments, Value::parse(R"(["+&% 中文", 2])"));
        ASSERT_EQ(delegate->contexts.size(), size_t(document));
        EXPECT_EQ(call.serial, delegate->contexts.back()) << "bound again in the new document";
    }
    // The page's lines are marked as the page's.
    EXPECT_TRUE(waitUntil([&] { return log.has("[page] a text") && log.has("[page] 42") && log.has("[page] _______________ios"); }));

    // The timer makes the error an uncaught one of the page, raised outside the evaluated script,
    // which itself ends normally with 1.
    view->stringByEvaluatingJavaScriptFromString("setTimeout(() => { throw new Error('boom'); }, 0); 1");
    EXPECT_TRUE(waitUntil([&] {
        const auto lines = log.lines();
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.rfind("[page] exception：", 0) == 0 && line.find("boom") != std::string::npos; });
    }));
}

}  // namespace
}  // namespace kit::testing
