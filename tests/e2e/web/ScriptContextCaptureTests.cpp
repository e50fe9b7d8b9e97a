/*
 * Checks when a legacy web view reports a new script context to its delegate, and which serial and
 * address the context carries. ContextRecorder collects the reports from real page loads, from a
 * page with an inner frame, and from messages handed to the view's content directly. The last test
 * loads a modern view twice and compares all its navigation events with a fixed list, so an
 * additional event would show.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/foundation/MainQueue.h"
#include "tests/e2e/support/WebRecorders.h"
#include "tests/e2e/support/WebTest.h"

namespace kit::testing {
namespace {

using ScriptContextCaptureTest = WebTest;

// Each report adds one sender and one context, so equal indexes belong together. The shared
// pointers keep earlier contexts alive, and their serials stay readable after the view has moved
// to another document.
struct ContextRecorder : LegacyWebViewDelegate {
    std::vector<std::shared_ptr<ScriptContext>> contexts;
    std::vector<std::shared_ptr<LegacyWebView>> senders;
    bool allOnMainThread = true;
    int finished = 0;

    void webViewDidFinishLoad(const std::shared_ptr<LegacyWebView>&) override { ++finished; }
    void didCreateJavaScriptContext(const std::shared_ptr<LegacyWebView>& webView,
                                    const std::shared_ptr<ScriptContext>& context) override
    {
        // The flag stays false once a single report has come in off the main thread, so one check
        // at the end covers all loads.
        allOnMainThread = allOnMainThread && MainQueue::isMainThread();
        senders.push_back(webView);
        contexts.push_back(context);
    }
};

// Every page runs a script, as the site's pages do.
HttpReply page(const std::string& title, const std::string& body = "")
{
    HttpReply reply;
    reply.headers = {{"Content-Type", "text/html"}};
    reply.body = "<title>" + title + "</title><script>window.loadedAt = Date.now();</script>" + body;
    return reply;
}

TEST_F(ScriptContextCaptureTest, EachNewDocumentTellsTheDelegateOnceWithItsAddressAndANewSerial)
{
    serve([](const HttpRequest& request) { return page(request.path); });
    auto view = legacyView();
    auto delegate = std::make_shared<ContextRecorder>();
    view->setDelegate(delegate);

    // "/first" comes twice on purpose: returning to a known address must still give a new context
    // with a higher serial.
    const std::vector<std::string> paths = {"/first", "/second", "/first"};
    for (size_t loaded = 1; loaded <= paths.size(); ++loaded) {
        const auto documentAddress = address(paths[loaded - 1]);
        view->loadRequest(request(documentAddress));
        ASSERT_TRUE(waitUntil([&] { return delegate->finished == static_cast<int>(loaded); })) << documentAddress;
        // The context's word is sent before the load ends, on the same channel.
        ASSERT_EQ(delegate->contexts.size(), loaded) << documentAddress;
        EXPECT_EQ(delegate->contexts.back()->documentAddress(), documentAddress);
        EXPECT_EQ(delegate->senders.back(), view);
        if (loaded > 1) {
            // The context just added is compared with the one before it: at the second load, index
            // 1 against index 0. Serials must grow, but not necessarily by one.
            EXPECT_GT(delegate->contexts.back()->serial(), delegate->contexts[loaded - 2]->serial()) << documentAddress;
        }
    }
    EXPECT_TRUE(delegate->allOnMainThread);
}

TEST_F(ScriptContextCaptureTest, AnInnerFrameGetsNoReportOfItsOwn)
{
    serve([](const HttpRequest& request) {
        // The frame comes from the same origin as its parent, which is what allows its script to
        // set the parent's title.
        if (request.path == "/inner")
            return page("Inner", "<script>parent.document.title = 'inner ran';</script>");
        return page("Outer", "<iframe src='/inner'></iframe>");
    });
    auto view = legacyView();
    auto delegate = std::make_shared<ContextRecorder>();
    view->setDelegate(delegate);

    view->loadRequest(request(address("/outer")));
    ASSERT_TRUE(waitUntil([&] { return delegate->finished == 1; }));
    // The changed title proves that the inner frame ran its script. Without this, a single report
    // could also mean that the frame had not loaded at all.
    ASSERT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "inner ran");
    ASSERT_EQ(delegate->contexts.size(), 1u);
    EXPECT_EQ(delegate->contexts.front()->documentAddress(), address("/outer"));
}

TEST_F(ScriptContextCaptureTest, AMalformedOrUnknownMessageFromThePageReportsNothing)
{
    // handled says whether the message name is recognised, and serial whether a report should
    // follow. The two differ for a known name with bad parameters: swapped order, a missing
    // address or no parameters at all are handled, yet report nothing.
    static const struct {
        std::string name;
        std::optional<std::string> parameters;
        bool handled;
        std::optional<std::uint64_t> serial;
    } cases[] = {
        {"talvenor.context-created", "(uint64 7, 'http://127.0.0.1/a')", true, 7},
        {"talvenor.context-created", "('http://127.0.0.1/a', uint64 7)", true, std::nullopt},
        {"talvenor.context-created", "(uint64 7,)", true, std::nullopt},
        {"talvenor.context-created", std::nullopt, true, std::nullopt},
        {"another.extension", "(uint64 7, 'http://127.0.0.1/a')", false, std::nullopt},
    };
    auto view = legacyView();
    auto delegate = std::make_shared<ContextRecorder>();
    view->setDelegate(delegate);
    for (const auto& c : cases) {
        const auto before = delegate->contexts.size();
        // No page is loaded in this test, so the report count moves through these messages alone:
        // from 0 to 1 at the first case, then it stays at 1.
        EXPECT_EQ(content(*view).receiveUserMessage(c.name, c.parameters), c.handled) << c.name;
        ASSERT_EQ(delegate->contexts.size(), before + (c.serial ? 1 : 0)) << c.parameters.value_or("none");
        if (c.serial) {
            EXPECT_EQ(delegate->contexts.back()->serial(), *c.serial);
            EXPECT_EQ(delegate->contexts.back()->documentAddress(), "http://127.0.0.1/a");
        }
    }
}

TEST_F(ScriptContextCaptureTest, AModernViewAndItsDelegatesHearNothingNew)
{
    serve([](const HttpRequest&) { return page("Modern"); });
    auto view = modernView();
    auto navigation = std::make_shared<NavigationRecorder>();
    auto ui = std::make_shared<UIRecorder>();
    view->setNavigationDelegate(navigation);
    view->setUIDelegate(ui);

    for (int loaded = 1; loaded <= 2; ++loaded) {
        view->loadRequest(request(address("/modern")));
        // The recorder is not cleared between loads, so the count is a running total: 1 after the
        // first load and 2 after the second.
        ASSERT_TRUE(waitUntil([&] { return navigation->count("finish") == loaded; }));
    }
    EXPECT_EQ(navigation->events, (std::vector<std::string>{"start", "commit", "finish", "start", "commit", "finish"}));
    EXPECT_TRUE(ui->panels.empty());
    EXPECT_TRUE(ui->newWindows.empty());
    EXPECT_EQ(valueOf(*view, "document.title"), Value("Modern"));
}

}  // namespace
}  // namespace kit::testing
