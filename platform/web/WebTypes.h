#pragma once

#include <string>

#include "platform/foundation/URL.h"
#include "platform/foundation/URLError.h"
#include "platform/foundation/URLRequest.h"
#include "platform/foundation/Value.h"

namespace kit {

// The web views' shared vocabulary, with the phone platform's names and values, so the pages read the
// same here. Each web engine maps its own codes onto these.

enum WKNavigationActionPolicy : long {
    WKNavigationActionPolicyCancel = 0,
    WKNavigationActionPolicyAllow = 1,
};

enum WKNavigationResponsePolicy : long {
    WKNavigationResponsePolicyCancel = 0,
    WKNavigationResponsePolicyAllow = 1,
};

enum UIWebViewNavigationType : long {
    UIWebViewNavigationTypeLinkClicked = 0,
    UIWebViewNavigationTypeFormSubmitted = 1,
    UIWebViewNavigationTypeBackForward = 2,
    UIWebViewNavigationTypeReload = 3,
    UIWebViewNavigationTypeFormResubmitted = 4,
    UIWebViewNavigationTypeOther = 5,
};

// The web engine's own error domain: a frame load interrupted by a policy change, which a refused
// navigation causes.
inline constexpr std::string_view WebKitErrorDomain = "WebKitErrorDomain";
inline constexpr long WebKitErrorFrameLoadInterruptedByPolicyChange = 102;

// Which web process a page runs in. Game pages share one, kept warm so a page never waits for a
// process to start; the app's own pages (the script layer's web view elements) share another, so a
// game page that brings its process down leaves them standing.
enum class WebProcessGroup { gamePages, appPages };

// A navigation the page or the app asked for, before it happens.
struct WebNavigationAction {
    explicit WebNavigationAction(URLRequest request) : request(std::move(request)) {}

    URLRequest request;
    UIWebViewNavigationType navigationType = UIWebViewNavigationTypeOther;
    // Whether it loads in the main frame; a window.open has no target frame at all.
    bool targetsMainFrame = true;
    bool hasTargetFrame = true;
    // Whether the user's own tap or key press started it, rather than a page script alone.
    bool userGesture = false;
};

// The response a navigation got, before its content is shown.
struct WebNavigationResponse {
    URL url;
    long statusCode = 0;
    std::string mimeType;
    bool forMainFrame = true;
};

// A message a page posted through window.webkit.messageHandlers.<name>.postMessage(body).
struct WebScriptMessage {
    std::string name;
    Value body;

    // For log lines: the name and the body.
    std::string description() const;
};

// A script the engine runs in each new document of the pages, before the page's own scripts or once
// the document has been parsed.
enum class UserScriptInjectionTime { atDocumentStart, atDocumentEnd };
struct UserScript {
    std::string source;
    UserScriptInjectionTime injectionTime = UserScriptInjectionTime::atDocumentStart;
    bool forMainFrameOnly = true;
};

// A page script's alert, confirm or prompt.
enum class WebScriptDialogKind { alert, confirm, prompt };

// Why a web content process went away.
enum class WebProcessTermination { crashed, exceededMemoryLimit, terminatedByApp };

std::string describe(WebProcessTermination reason);

}  // namespace kit
