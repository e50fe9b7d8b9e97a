#pragma once

#include <functional>
#include <memory>

#include "platform/web/WebContent.h"

namespace kit {

// Makes the content of web views. One engine per process, installed at start-up (the GTK backend's, or
// a recording one in tests); without one, web views get content that loads nothing and fails each load
// with a log line. Main thread.
class WebEngine {
public:
    virtual ~WebEngine() = default;

    static void install(std::shared_ptr<WebEngine> engine);
    static WebEngine& shared();

    virtual std::shared_ptr<WebContent> makeContent(std::weak_ptr<WebContentClient> client,
                                                    const WebContentSettings& settings) = 0;
    // Forgets every response the engine keeps for reuse (memory and disk caches).
    virtual void removeAllCachedResponses() = 0;
    // From now on the engine may make a game page's view ahead, in idle time, so that opening the next
    // page only loads it. Engines without the means ignore it.
    virtual void keepSparePage() {}
    // Where a WebDriver session's page comes from when the engine lets automation drive pages: the
    // content of the page the app opened or found for it, null when it has none. Engines without
    // automation ignore it.
    virtual void setAutomationPageSource(std::function<std::shared_ptr<WebContent>()> source) { (void)source; }
};

}  // namespace kit
