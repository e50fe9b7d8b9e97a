#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/GtkWebEngine.h"
#include "tests/unit/support/LoopbackHttpServer.h"

class AppDelegate;

namespace kit::bench {

constexpr double loadTimeoutSeconds = 20;

// The WebKitGTK engine for the web benchmarks (made once, with its data in a temporary folder, its window
// not presented, its web process warm) and a small page's server; the reason when there is no display.
struct WebBenchSetUp {
    std::string skipped;
    std::unique_ptr<testing::LoopbackHttpServer> server;

    static WebBenchSetUp& shared();
    ~WebBenchSetUp();

private:
    WebBenchSetUp();
    std::filesystem::path folder;
};

gtk::GtkWebEngine& engine();
// The application's delegate, one for every benchmark: the app's code finds the first delegate it sees
// and keeps it, as it may in a run of its own. Each benchmark gives it a window of its own.
std::shared_ptr<AppDelegate> appDelegate();
double median(std::vector<double> values);

}  // namespace kit::bench
