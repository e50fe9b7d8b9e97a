#include "platform/script/views/ReactWebView.h"

#include <map>

#include "platform/foundation/Log.h"
#include "platform/script/ScriptWebView.h"
#include "platform/script/views/PropValues.h"

namespace kit {
namespace {

using PropValues::prop;

// The page's source from RNCWebView's newSource or the core components' source.
std::optional<ScriptWebView::Source> sourceFrom(const Value& props)
{
    const Value& source = props.contains("newSource") ? prop(props, "newSource") : prop(props, "source");
    if (!source.is_object())
        return std::nullopt;
    ScriptWebView::Source wanted{PropValues::text(prop(source, "uri")).value_or(""), PropValues::text(prop(source, "html")),
                                 PropValues::text(prop(source, "baseUrl")).value_or("")};
    if (wanted.uri.empty() && !wanted.html)
        return std::nullopt;
    return wanted;
}

}  // namespace

std::shared_ptr<ReactWebView> ReactWebView::create(int reactTag, std::string viewName, ViewEventSink events)
{
    std::shared_ptr<ReactWebView> view(new ReactWebView(std::move(viewName), std::move(events)));
    view->initWithFrame({});
    view->setTag(reactTag);
    return view;
}

ReactWebView::ReactWebView(std::string viewName, ViewEventSink events)
    : ReactView(std::move(viewName))
    , events_(std::move(events))
{
}

void ReactWebView::propsDidChange()
{
    if (!page_) {
        const bool modern = viewName() != "RCTWebView" && PropValues::boolean(prop(props(), "useWebKit")).value_or(true);
        page_ = ScriptWebView::create(modern);
        std::weak_ptr<ReactWebView> weak = std::static_pointer_cast<ReactWebView>(shared_from_this());
        page_->setOnLoading([weak](const std::string& what, Value event) {
            auto self = weak.lock();
            if (!self || !self->events_)
                return;
            static const std::map<std::string, std::string> names = {
                {"start", "topLoadingStart"}, {"finish", "topLoadingFinish"}, {"error", "topLoadingError"}};
            event["lockIdentifier"] = 0;
            if (what == "start")
                event["navigationType"] = "other";
            self->events_(self->reactTag(), names.at(what), std::move(event));
        });
        page_->setOnMessage([weak](Value event) {
            auto self = weak.lock();
            if (!self || !self->events_)
                return;
            event["lockIdentifier"] = 0;
            self->events_(self->reactTag(), "topMessage", std::move(event));
        });
        addSubview(page_);
        setNeedsLayout();
    }
    page_->setMessaginEnableName(PropValues::text(prop(props(), "messaginEnableName")).value_or(""));
    page_->setMessagingEnabled(PropValues::boolean(prop(props(), "messagingEnabled")).value_or(false));
    if (const auto source = sourceFrom(props()))
        page_->setSource(*source);
}

void ReactWebView::command(const std::string& name, const Value& arguments)
{
    if (!page_)
        return;
    const std::string text = arguments.is_array() && !arguments.empty() && arguments[0].is_string()
        ? arguments[0].get<std::string>()
        : std::string();
    if (name == "postMessage")
        page_->postMessage(text);
    else if (name == "injectJavaScript")
        page_->injectJavaScript(text);
    else if (name == "reload")
        page_->reload();
    else if (name == "goBack")
        page_->goBack();
    else if (name == "goForward")
        page_->goForward();
    else if (name == "stopLoading")
        page_->stopLoading();
    else
        log::warn("{} {}: the command {} is not offered here; ignored", viewName(), reactTag(), name);
}

void ReactWebView::layoutSubviews()
{
    ReactView::layoutSubviews();
    if (page_)
        page_->setFrame(bounds());
}

Value ReactWebView::viewConfig()
{
    static const Value config = [] {
        Value props = Value::object();
        for (const char* name : {"testID", "nativeID", "accessible", "accessibilityLabel", "pointerEvents", "onLayout",
                                 "source", "newSource", "messagingEnabled", "messaginEnableName", "useWebKit",
                                 "injectedJavaScript", "injectedJavaScriptBeforeContentLoaded", "userAgent",
                                 "javaScriptEnabled", "scalesPageToFit", "originWhitelist", "onMessage",
                                 "onLoadingStart", "onLoadingFinish", "onLoadingError", "onLoadingProgress",
                                 "onShouldStartLoadWithRequest", "messagingModuleName"})
            props[name] = "id";
        Value events = Value::object();
        for (const char* name : {"Layout", "Message", "LoadingStart", "LoadingFinish", "LoadingError", "LoadingProgress",
                                 "ShouldStartLoadWithRequest", "HttpError"})
            events[std::string("top") + name] = {{"registrationName", std::string("on") + name}};
        return Value{{"NativeProps", std::move(props)}, {"directEventTypes", std::move(events)},
                     {"bubblingEventTypes", Value::object()}};
    }();
    return config;
}

}  // namespace kit
