#pragma once

#include <memory>

#include "platform/ui/View.h"
#include "platform/web/ScrollViewSettings.h"
#include "platform/web/WebContent.h"

namespace kit {

// What both web views share: a kit view whose place the engine's page takes, the engine's content
// behind it, and the scroll settings. Main thread.
class WebViewBase : public View, public WebContentClient {
public:
    ScrollViewSettings& scrollView() { return scrollView_; }
    std::optional<kit::URL> url() const { return content_ ? content_->url() : std::nullopt; }
    std::optional<std::string> title() const { return content_ ? content_->title() : std::nullopt; }
    bool isLoading() const { return content_ && content_->isLoading(); }
    bool canGoBack() const { return content_ && content_->canGoBack(); }
    bool canGoForward() const { return content_ && content_->canGoForward(); }
    // The engine's content, for the engine's own tests and tools.
    const std::shared_ptr<WebContent>& content() const { return content_; }

    std::shared_ptr<View> hostView() override { return shared_from_this(); }

protected:
    WebViewBase() = default;
    // Asks the installed engine for the content; call once the view is owned by a shared pointer.
    void makeContent(const WebContentSettings& settings);

    std::shared_ptr<WebContent> content_;

private:
    ScrollViewSettings scrollView_;
};

}  // namespace kit
