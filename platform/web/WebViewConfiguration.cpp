/*
 * Stores a web view's preferences, message handlers and user scripts, and passes changes on.
 * Preferences call one change handler after each set. The content controller keeps its own lists
 * and repeats each change to every attached content still alive; a content attached later is first
 * given what has gathered so far. Messages come back through dispatch, which finds the handler by
 * name.
 */
#include "platform/web/WebViewConfiguration.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/web/WebContent.h"

namespace kit {

void WebPreferences::setJavaScriptCanOpenWindowsAutomatically(bool can)
{
    javaScriptCanOpenWindowsAutomatically_ = can;
    // Called after the value is stored, so the handler can read it back, and also when the value
    // is unchanged.
    if (changed_)
        changed_();
}

void WebPreferences::setValueForKey(const Value& value, const std::string& key)
{
    values_[key] = value;
    if (changed_)
        changed_();
}

Value WebPreferences::valueForKey(const std::string& key) const
{
    const auto found = values_.find(key);
    return found == values_.end() ? Value() : found->second;
}

// A key never set reads as a null value and falls through to false. Numbers count as true unless
// zero, so 0.5 is true; texts must match exactly, so "Yes" is false.
bool WebPreferences::allowFileAccessFromFileURLs() const
{
    const Value value = valueForKey("allowFileAccessFromFileURLs");
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0;
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        return text == "TRUE" || text == "true" || text == "YES" || text == "1";
    }
    return false;
}

// Drops the contents that have gone, then runs the action on the rest. The action must not call
// attach, which would grow the vector being walked.
template <typename Action>
void UserContentController::eachContent(Action action)
{
    contents_.erase(std::remove_if(contents_.begin(), contents_.end(), [](const auto& held) { return held.expired(); }),
                    contents_.end());
    for (const auto& held : contents_)
        if (auto content = held.lock())
            action(*content);
}

void UserContentController::addScriptMessageHandler(std::weak_ptr<ScriptMessageHandler> handler, const std::string& name)
{
    if (handlers_.count(name)) {
        log::warn("web: a script message handler is already registered as \"{}\"; the new one is ignored", name);
        return;
    }
    handlers_[name] = std::move(handler);
    eachContent([&](WebContent& content) { content.addScriptMessageHandlerName(name); });
}

void UserContentController::removeScriptMessageHandlerForName(const std::string& name)
{
    if (handlers_.erase(name) == 0)
        return;
    eachContent([&](WebContent& content) { content.removeScriptMessageHandlerName(name); });
}

void UserContentController::addUserScript(UserScript script)
{
    scripts_.push_back(std::move(script));
    eachContent([&](WebContent& content) { content.setUserScripts(scripts_); });
}

void UserContentController::removeAllUserScripts()
{
    if (scripts_.empty())
        return;
    scripts_.clear();
    // Sends the now empty list, which replaces the scripts each content had.
    eachContent([&](WebContent& content) { content.setUserScripts(scripts_); });
}

void UserContentController::attach(std::weak_ptr<WebContent> content)
{
    // A content that has already gone is still stored below; the next eachContent removes it.
    if (auto attached = content.lock()) {
        for (const auto& [name, handler] : handlers_)
            attached->addScriptMessageHandlerName(name);
        if (!scripts_.empty())
            attached->setUserScripts(scripts_);
    }
    contents_.push_back(std::move(content));
}

void UserContentController::dispatch(const WebScriptMessage& message)
{
    const auto found = handlers_.find(message.name);
    // The locked pointer keeps the handler alive through the call, even if it removes its own
    // registration meanwhile.
    auto handler = found == handlers_.end() ? nullptr : found->second.lock();
    if (!handler) {
        log::debug("web: no handler for the script message \"{}\"; dropped", message.name);
        return;
    }
    handler->didReceiveScriptMessage(message);
}

}  // namespace kit
