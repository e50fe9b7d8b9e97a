#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/GtkWebContent.h"
#include "platform/gtk/GtkWebEngine.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/web/LegacyWebView.h"
#include "platform/web/ModernWebView.h"
#include "tests/unit/support/LoopbackHttpServer.h"
#include "tests/unit/support/WaitUntil.h"

namespace kit::testing {

// The end-to-end web tests' fixture: the GTK engine installed once per program, a fresh key window
// with a root controller for each test, and a loopback server the test describes.
class WebTest : public ::testing::Test {
protected:
    // Hosts whose certificates the engine of these tests accepts.
    static constexpr const char* developmentHost = "localhost";

    void SetUp() override;
    void TearDown() override;

    static gtk::GtkWebEngine& engine();
    // Runs the main loop for a while, for "nothing more happens" checks; waits on a state are
    // waitUntil's (tests/unit/support/WaitUntil.h).
    static void runFor(double seconds);

    void serve(LoopbackHttpServer::Handler handler);
    static HttpReply html(std::string body);
    std::string address(const std::string& path) const { return server_->url(path); }
    LoopbackHttpServer& server() { return *server_; }

    // A web view in the window's root view, at `frame`.
    std::shared_ptr<ModernWebView> modernView(std::shared_ptr<WebViewConfiguration> configuration = nullptr,
                                              const Rect& frame = {0, 0, 320, 480});
    std::shared_ptr<LegacyWebView> legacyView(const Rect& frame = {0, 0, 320, 480});
    static gtk::GtkWebContent& content(const WebViewBase& view);
    static URLRequest request(const std::string& address);

    // The script's value or its error, waiting for the answer.
    static Result<Value> evaluate(ModernWebView& view, const std::string& script);
    // The script's value; a failure of the test (and null) when the script fails.
    static Value valueOf(ModernWebView& view, const std::string& script);

    std::shared_ptr<Window> window;

private:
    std::unique_ptr<LoopbackHttpServer> server_;
};

}  // namespace kit::testing
