/*
 * Makes the view's content through the installed engine, passing the view as a weak client.
 */
#include "platform/web/WebViewBase.h"

#include "platform/web/WebEngine.h"

namespace kit {

void WebViewBase::makeContent(const WebContentSettings& settings)
{
    content_ = WebEngine::shared().makeContent(std::dynamic_pointer_cast<WebContentClient>(shared_from_this()), settings);
}

}  // namespace kit
