/*
 * Sets up and takes down what a web test runs in, and gives it short ways to make views, replies
 * and script calls. The engine is installed by the first test and stays for the whole program,
 * while the window and the server belong to one test. A test calls serve() before it asks for an
 * address, since the server exists only from then on. Waiting is done by running the main loop,
 * which is also what lets the callbacks arrive.
 */
#include "tests/e2e/support/WebTest.h"

#include <filesystem>

#include "platform/foundation/MainQueue.h"
#include "platform/gtk/InstallGtkWebEngine.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

namespace kit::testing {

void WebTest::SetUp()
{
    // The type of the shared engine tells whether an earlier test has installed it already.
    if (!dynamic_cast<gtk::GtkWebEngine*>(&WebEngine::shared())) {
        gtk::GtkWebEngineOptions options;
        options.developmentCertificateHosts = std::vector<std::string>{developmentHost};
        // This program is not beside the extension's folder, so it is named.
        options.webProcessExtensionsDirectory = std::filesystem::path(TALVENOR_WEB_PROCESS_EXTENSIONS_DIR);
        const auto installed = gtk::installGtkWebEngine(options);
        ASSERT_TRUE(installed) << installed.error();
        // Each test starts with the shared web process running, as the app does a moment after start.
        ASSERT_TRUE(waitUntil([] { return engine().isWarm(); })) << "the warm web process never loaded about:blank";
    }
    window = Window::create(Screen::mainScreen().bounds());
    window->setRootViewController(ViewController::create());
    window->makeKeyAndVisible();
}

void WebTest::TearDown()
{
    window.reset();
    server_.reset();
    // Lets the main loop handle work left over from closing the window before the next test
    // begins.
    runFor(0.05);
}

gtk::GtkWebEngine& WebTest::engine()
{
    return dynamic_cast<gtk::GtkWebEngine&>(WebEngine::shared());
}

void WebTest::runFor(double seconds)
{
    // The condition never holds, so the loop runs for the full time.
    MainQueue::runUntil([] { return false; }, seconds);
}

void WebTest::serve(LoopbackHttpServer::Handler handler)
{
    // A second call replaces the server; the new one is built before the old one is destroyed, so
    // addresses must be asked for again.
    server_ = std::make_unique<LoopbackHttpServer>(std::move(handler));
}

HttpReply WebTest::html(std::string body)
{
    HttpReply reply;
    reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    reply.body = std::move(body);
    return reply;
}

std::shared_ptr<ModernWebView> WebTest::modernView(std::shared_ptr<WebViewConfiguration> configuration, const Rect& frame)
{
    auto view = ModernWebView::create(frame, std::move(configuration));
    window->rootViewController()->view()->addSubview(view);
    return view;
}

std::shared_ptr<LegacyWebView> WebTest::legacyView(const Rect& frame)
{
    auto view = LegacyWebView::create(frame);
    window->rootViewController()->view()->addSubview(view);
    return view;
}

gtk::GtkWebContent& WebTest::content(const WebViewBase& view)
{
    // Throws std::bad_cast if the view's content is not the GTK kind.
    return dynamic_cast<gtk::GtkWebContent&>(*view.content());
}

URLRequest WebTest::request(const std::string& address)
{
    // The address must parse as a URL; the result is used without a check.
    return URLRequest(*URL::parse(address));
}

Result<Value> WebTest::evaluate(ModernWebView& view, const std::string& script)
{
    // Shared with the callback, because an answer may still come after the wait has given up and
    // this function has returned.
    auto answer = std::make_shared<std::optional<Result<Value>>>();
    view.evaluateJavaScript(script, [answer](const Value& value, std::optional<std::string> error) {
        *answer = error ? Result<Value>::failure(*error) : Result<Value>(value);
    });
    if (!waitUntil([answer] { return answer->has_value(); }))
        return Result<Value>::failure("no answer from the page");
    return **answer;
}

Value WebTest::valueOf(ModernWebView& view, const std::string& script)
{
    auto result = evaluate(view, script);
    if (!result) {
        // Marks the test as failed but does not stop it, so the caller goes on with a null value.
        ADD_FAILURE() << script << " failed: " << result.error();
        return Value();
    }
    return result.value();
}

}  // namespace kit::testing
