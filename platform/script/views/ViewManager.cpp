#include "platform/script/views/ViewManager.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/foundation/Log.h"
#include "platform/script/views/ReactActivityIndicatorView.h"
#include "platform/script/views/ReactImageViewManager.h"
#include "platform/script/views/ReactRefreshControl.h"
#include "platform/script/views/ReactModalHostView.h"
#include "platform/script/views/ReactScrollContentViewManager.h"
#include "platform/script/views/ReactScrollViewManager.h"
#include "platform/script/views/ReactTextInputViewManager.h"
#include "platform/script/views/ReactSwitch.h"
#include "platform/script/views/ReactTextView.h"
#include "platform/script/views/ReactView.h"
#include "platform/script/views/ReactWebView.h"
#include "platform/script/views/SafeAreaProviderView.h"

namespace kit {
namespace {

// RCTView, and the names whose views are plain views with its props.
class ReactViewManager : public ViewManager {
public:
    explicit ReactViewManager(std::string viewName) : viewName_(std::move(viewName)) {}
    std::shared_ptr<View> createView(int tag, const ViewEventSink&) override { return ReactView::create(tag, viewName_); }
    void setProps(View& view, const Value& props) override
    {
        if (auto* react = dynamic_cast<ReactView*>(&view))
            react->updateProps(props);
    }

private:
    std::string viewName_;
};

class TextViewManager : public ReactViewManager {
public:
    TextViewManager() : ReactViewManager("RCTText") {}
    std::shared_ptr<View> createView(int tag, const ViewEventSink&) override { return ReactTextView::create(tag); }
};

// RNCWebView, RCTWebView and RCTWKWebView.
class WebViewManager : public ReactViewManager {
public:
    explicit WebViewManager(std::string viewName) : ReactViewManager(viewName), viewName_(std::move(viewName)) {}
    std::shared_ptr<View> createView(int tag, const ViewEventSink& events) override
    {
        return ReactWebView::create(tag, viewName_, events);
    }
    void command(View& view, const Value& command, const Value& arguments) override
    {
        static const std::vector<std::string> names = {"goBack", "goForward", "reload", "stopLoading", "injectJavaScript",
                                                       "requestFocus", "postMessage", "loadUrl"};
        if (auto* page = dynamic_cast<ReactWebView*>(&view))
            page->command(commandName(command, names), arguments);
    }

private:
    std::string viewName_;
};

class SafeAreaProviderManager : public ReactViewManager {
public:
    SafeAreaProviderManager() : ReactViewManager("RNCSafeAreaProvider") {}
    std::shared_ptr<View> createView(int tag, const ViewEventSink& events) override
    {
        return SafeAreaProviderView::create(tag, events);
    }
};

class SwitchManager : public ReactViewManager {
public:
    SwitchManager() : ReactViewManager("RCTSwitch") {}
    std::shared_ptr<View> createView(int tag, const ViewEventSink& events) override
    {
        return ReactSwitch::create(tag, events);
    }
    void command(View& view, const Value& command, const Value& arguments) override
    {
        auto* control = dynamic_cast<ReactSwitch*>(&view);
        if (control && commandName(command, {"setValue"}) == "setValue")
            control->setValue(arguments);
        else
            ViewManager::command(view, command, arguments);
    }
};

class ActivityIndicatorManager : public ReactViewManager {
public:
    ActivityIndicatorManager() : ReactViewManager("RCTActivityIndicatorView") {}
    std::shared_ptr<View> createView(int tag, const ViewEventSink&) override
    {
        return ReactActivityIndicatorView::create(tag);
    }
};

class RefreshControlManager : public ReactViewManager {
public:
    RefreshControlManager() : ReactViewManager("RCTRefreshControl") {}
    std::shared_ptr<View> createView(int tag, const ViewEventSink& events) override
    {
        return ReactRefreshControl::create(tag, events);
    }
    void command(View& view, const Value& command, const Value& arguments) override
    {
        auto* control = dynamic_cast<ReactRefreshControl*>(&view);
        if (control && commandName(command, {"setNativeRefreshing"}) == "setNativeRefreshing")
            control->setNativeRefreshing(arguments);
        else
            ViewManager::command(view, command, arguments);
    }
};

// InputAccessoryView's native view: what it holds would sit over the on-screen keyboard, which this
// app does not draw, so it stays hidden.
class InputAccessoryViewManager : public ReactViewManager {
public:
    InputAccessoryViewManager() : ReactViewManager("RCTInputAccessoryView") {}
    std::shared_ptr<View> createView(int tag, const ViewEventSink& events) override
    {
        if (!told_) {
            told_ = true;
            log::info("RCTInputAccessoryView: there is no on-screen keyboard to attach it to; it stays hidden");
        }
        auto view = ReactViewManager::createView(tag, events);
        view->setHidden(true);
        return view;
    }
    void setProps(View& view, const Value& props) override
    {
        ReactViewManager::setProps(view, props);
        view.setHidden(true);
    }

private:
    bool told_ = false;
};

// RCTModalHostView: its React children are the modal's content, shown over the window.
class ModalHostViewManager : public ReactViewManager {
public:
    ModalHostViewManager() : ReactViewManager("RCTModalHostView") {}
    std::shared_ptr<View> createView(int tag, const ViewEventSink& events) override
    {
        return ReactModalHostView::create(tag, events);
    }
    void setChildren(View& view, const std::vector<std::shared_ptr<View>>& children) override
    {
        if (auto* host = dynamic_cast<ReactModalHostView*>(&view))
            host->setContent(children);
    }
};

std::map<std::string, std::shared_ptr<ViewManager>> makeManagers()
{
    std::map<std::string, std::shared_ptr<ViewManager>> managers;
    managers["RCTView"] = std::make_shared<ReactViewManager>("RCTView");
    managers["RCTText"] = std::make_shared<TextViewManager>();
    managers["RCTImageView"] = std::make_shared<ReactImageViewManager>();
    managers["RCTScrollView"] = std::make_shared<ReactScrollViewManager>();
    managers["RCTScrollContentView"] = std::make_shared<ReactScrollContentViewManager>();
    for (const char* name : {"RNCWebView", "RCTWebView", "RCTWKWebView"})
        managers[name] = std::make_shared<WebViewManager>(name);
    // The safe-area views are plain views: the UI manager gives them their padding.
    for (const char* name : {"RCTSafeAreaView", "RNCSafeAreaView"})
        managers[name] = std::make_shared<ReactViewManager>(name);
    managers["RNCSafeAreaProvider"] = std::make_shared<SafeAreaProviderManager>();
    for (const char* name : {"RCTSinglelineTextInputView", "RCTMultilineTextInputView"})
        managers[name] = std::make_shared<ReactTextInputViewManager>(name);
    managers["RCTSwitch"] = std::make_shared<SwitchManager>();
    managers["RCTActivityIndicatorView"] = std::make_shared<ActivityIndicatorManager>();
    managers["RCTRefreshControl"] = std::make_shared<RefreshControlManager>();
    managers["RCTInputAccessoryView"] = std::make_shared<InputAccessoryViewManager>();
    managers["RCTModalHostView"] = std::make_shared<ModalHostViewManager>();
    return managers;
}

}  // namespace

std::string ViewManager::commandName(const Value& command, const std::vector<std::string>& names)
{
    if (command.is_string())
        return command.get<std::string>();
    if (command.is_number_integer() && command.get<long long>() >= 0
        && command.get<unsigned long long>() < names.size())
        return names[command.get<size_t>()];
    return {};
}

void ViewManager::setChildren(View& view, const std::vector<std::shared_ptr<View>>& children)
{
    const std::set<const View*> wanted = [&] {
        std::set<const View*> set;
        for (const auto& child : children)
            set.insert(child.get());
        return set;
    }();
    for (const auto& subview : std::vector(view.subviews()))
        if (!wanted.count(subview.get()))
            subview->removeFromSuperview();
    // Later siblings draw over earlier ones, and a higher z-index over both.
    auto ordered = children;
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        const auto* first = dynamic_cast<const ReactView*>(a.get());
        const auto* second = dynamic_cast<const ReactView*>(b.get());
        return (first ? first->zIndex() : 0) < (second ? second->zIndex() : 0);
    });
    for (size_t index = 0; index < ordered.size(); ++index)
        view.insertSubview(ordered[index], index);
}

void ViewManager::command(View& view, const Value& command, const Value&)
{
    log::warn("UIManager: view {} has no command {}; ignored", view.tag(), toJSON(command));
}

std::shared_ptr<ViewManager> ViewManager::forName(const std::string& viewName)
{
    static const auto managers = makeManagers();
    if (const auto found = managers.find(viewName); found != managers.end())
        return found->second;
    // Made once per name, so the warning is said once.
    static std::map<std::string, std::shared_ptr<ViewManager>> standIns;
    auto& standIn = standIns[viewName];
    if (!standIn) {
        log::warn("UIManager: this app has no native view {}; a plain view takes its place", viewName);
        standIn = std::make_shared<ReactViewManager>(viewName);
    }
    return standIn;
}

}  // namespace kit
