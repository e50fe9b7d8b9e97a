#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/web/WebTypes.h"

namespace kit {

class WebContent;

// The modern web view's preferences. Besides the named one, values can be set by key as on the phone;
// "allowFileAccessFromFileURLs" is read as true from true, 1 or the texts "TRUE", "true", "YES", "1".
class WebPreferences {
public:
    bool javaScriptCanOpenWindowsAutomatically() const { return javaScriptCanOpenWindowsAutomatically_; }
    void setJavaScriptCanOpenWindowsAutomatically(bool can);
    void setValueForKey(const Value& value, const std::string& key);
    Value valueForKey(const std::string& key) const;
    bool allowFileAccessFromFileURLs() const;

    // The web view that carries these preferences hears of each change.
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

private:
    bool javaScriptCanOpenWindowsAutomatically_ = false;
    std::map<std::string, Value> values_;
    std::function<void()> changed_;
};

// Told of messages pages post under a name it was registered for.
class ScriptMessageHandler {
public:
    virtual ~ScriptMessageHandler() = default;
    virtual void didReceiveScriptMessage(const WebScriptMessage& message) = 0;
};

// The named message handlers and the user scripts of a web view's pages. Handlers are held weakly: a page that registers
// itself does not keep itself alive through its own web view.
class UserContentController {
public:
    // A name already taken is refused with a log line.
    void addScriptMessageHandler(std::weak_ptr<ScriptMessageHandler> handler, const std::string& name);
    void removeScriptMessageHandlerForName(const std::string& name);
    bool hasScriptMessageHandlerForName(const std::string& name) const { return handlers_.count(name) != 0; }

    // Run in every document loaded from now on.
    void addUserScript(UserScript script);
    void removeAllUserScripts();
    const std::vector<UserScript>& userScripts() const { return scripts_; }

    // The web views showing these handlers' pages.
    void attach(std::weak_ptr<WebContent> content);
    // Hands a message to the handler registered under its name; none: the message is dropped.
    void dispatch(const WebScriptMessage& message);

private:
    template <typename Action>
    void eachContent(Action action);

    std::map<std::string, std::weak_ptr<ScriptMessageHandler>> handlers_;
    std::vector<UserScript> scripts_;
    std::vector<std::weak_ptr<WebContent>> contents_;
};

// How a modern web view is made: its preferences, inline media and the user content controller.
class WebViewConfiguration {
public:
    static std::shared_ptr<WebViewConfiguration> create() { return std::make_shared<WebViewConfiguration>(); }

    std::shared_ptr<WebPreferences> preferences() const { return preferences_; }
    void setPreferences(std::shared_ptr<WebPreferences> preferences) { preferences_ = std::move(preferences); }
    bool allowsInlineMediaPlayback() const { return allowsInlineMediaPlayback_; }
    void setAllowsInlineMediaPlayback(bool allows) { allowsInlineMediaPlayback_ = allows; }
    std::shared_ptr<UserContentController> userContentController() const { return userContentController_; }
    WebProcessGroup processGroup() const { return processGroup_; }
    void setProcessGroup(WebProcessGroup group) { processGroup_ = group; }

private:
    std::shared_ptr<WebPreferences> preferences_ = std::make_shared<WebPreferences>();
    bool allowsInlineMediaPlayback_ = false;
    std::shared_ptr<UserContentController> userContentController_ = std::make_shared<UserContentController>();
    WebProcessGroup processGroup_ = WebProcessGroup::gamePages;
};

}  // namespace kit
