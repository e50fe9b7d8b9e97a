#pragma once

#include <functional>
#include <memory>

#include "platform/gtk/GtkWebEngineOptions.h"
#include "platform/web/WebEngine.h"

namespace kit::gtk {

class GtkHostWindow;

// kit's web engine on WebKitGTK 6.0: one web context and network session (data and caches under
// Talvenor's own directories), a warm web process that every page shares, and the host window the
// pages are shown in. Installed by installGtkWebEngine; GTK must be initialised first. Main thread.
class GtkWebEngine : public WebEngine {
public:
    static std::shared_ptr<GtkWebEngine> create(const GtkWebEngineOptions& options);
    ~GtkWebEngine() override;
    GtkWebEngine(const GtkWebEngine&) = delete;
    GtkWebEngine& operator=(const GtkWebEngine&) = delete;

    std::shared_ptr<WebContent> makeContent(std::weak_ptr<WebContentClient> client,
                                            const WebContentSettings& settings) override;
    void removeAllCachedResponses() override;
    // The same, telling `completion` (on the main thread) once the caches are empty.
    void removeAllCachedResponses(std::function<void(bool cleared)> completion);

    const GtkWebEngineOptions& options() const;
    std::shared_ptr<GtkHostWindow> hostWindow() const;
    // Whether the warm page has its web process running (it has loaded about:blank).
    bool isWarm() const;
    // The spare: the first is made at once, the next a moment after the last open game page closes,
    // and again after the shared web process ends; none is made while a game page is open. App pages
    // are made when asked for.
    void keepSparePage() override;
    bool hasSparePage() const;
    void setAutomationPageSource(std::function<std::shared_ptr<WebContent>()> source) override;
    // Tests and benchmarks only: no spare from now on; the one made is let go.
    void stopKeepingSparePage();
    // Tests and benchmarks only: pages made from now on start a web process of their own (false) or
    // share the warm one (true, the default).
    void setRelatesPages(bool relates);

private:
    GtkWebEngine() = default;

    struct State;
    static void allowAutomation(State& state);
    std::shared_ptr<State> state_;
};

}  // namespace kit::gtk
