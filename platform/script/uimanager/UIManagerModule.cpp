#include "platform/script/uimanager/UIManagerModule.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/script/ScriptBridge.h"
#include "platform/script/uimanager/SafeAreaPadding.h"
#include "platform/script/uimanager/TouchHandler.h"
#include "platform/script/uimanager/ViewRegistry.h"
#include "platform/script/views/ReactTextInputView.h"
#include "platform/script/views/ReactModalHostView.h"
#include "platform/script/views/ReactWebView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace kit {
namespace {

int tagOf(const Value& value)
{
    return value.is_number() ? value.get<int>() : 0;
}

std::vector<int> tagsOf(const Value& value)
{
    std::vector<int> tags;
    if (value.is_array())
        for (const auto& item : value)
            tags.push_back(item.is_number() ? item.get<int>() : -1);
    return tags;
}

Value frameValue(const ShadowTree::Frame& frame)
{
    return {{"x", frame.x}, {"y", frame.y}, {"width", frame.width}, {"height", frame.height}};
}

}  // namespace

std::shared_ptr<UIManagerModule> UIManagerModule::create()
{
    std::shared_ptr<UIManagerModule> module(new UIManagerModule);
    std::weak_ptr<UIManagerModule> weak = module;
    module->registry_ = std::make_shared<ViewRegistry>([weak](int tag, const std::string& name, Value body) {
        auto self = weak.lock();
        auto bridge = self ? self->bridge() : nullptr;
        if (!bridge)
            return;
        if (name == contentChangedEvent) {
            bridge->runOnMethodQueue(*self, [self, tag, body = std::move(body)] {
                if (self->shadow_.setLocalText(tag, body.value("text", std::string())))
                    self->mount();
            });
            return;
        }
        bridge->callFunction("RCTEventEmitter", "receiveEvent", Value::array({tag, name, std::move(body)}));
    });
    // A modal's content is a native root of its own: its touches are watched there, and it is laid out
    // at the size its whole-window container has.
    module->registry_->setModalHostObserver([weak](ReactModalHostView& host) {
        auto self = weak.lock();
        if (!self)
            return;
        host.contentContainer()->addGestureRecognizer(self->makeTouchHandler());
        host.setContentSizeObserver([weak](const Size& size) {
            if (auto self = weak.lock())
                self->windowChanged(size);
        });
    });
    return module;
}

UIManagerModule::UIManagerModule()
    : shadow_(Screen::mainScreen().scale())
{
    exportMethods();
}

UIManagerModule::~UIManagerModule() = default;

void UIManagerModule::exportMethods()
{
    exportMethod({"", "createView:(nonnull NSNumber *)reactTag viewName:(NSString *)viewName rootTag:(nonnull NSNumber *)rootTag props:(NSDictionary *)props", false},
                 [this](const ScriptCall& call) {
                     const int tag = tagOf(call.argument(0));
                     const std::string name = call.argument(1).is_string() ? call.argument(1).get<std::string>() : "";
                     if (!shadow_.createView(tag, name, tagOf(call.argument(2)), call.argument(3)) || shadow_.isVirtual(tag))
                         return;
                     keepSafeArea(tag, name, call.argument(3));
                     pending_.created.push_back({tag, name, call.argument(3).is_object() ? call.argument(3) : Value::object()});
                 });
    exportMethod({"", "updateView:(nonnull NSNumber *)reactTag viewName:(NSString *)viewName props:(NSDictionary *)props", false},
                 [this](const ScriptCall& call) {
                     const int tag = tagOf(call.argument(0));
                     if (shadow_.updateView(tag, call.argument(2)) && !shadow_.isVirtual(tag) && call.argument(2).is_object()) {
                         pending_.updated.push_back({tag, call.argument(2)});
                         if (const auto found = safeAreaViews_.find(tag); found != safeAreaViews_.end())
                             keepSafeArea(tag, found->second.viewName, call.argument(2));
                     }
                 });
    exportMethod({"", "setChildren:(nonnull NSNumber *)containerTag reactTags:(NSArray *)reactTags", false},
                 [this](const ScriptCall& call) {
                     const int container = tagOf(call.argument(0));
                     if (shadow_.setChildren(container, tagsOf(call.argument(1))))
                         childrenChanged(container);
                 });
    exportMethod({"", "manageChildren:(nonnull NSNumber *)containerTag moveFromIndices:(NSArray *)moveFromIndices "
                      "moveToIndices:(NSArray *)moveToIndices addChildReactTags:(NSArray *)addChildReactTags "
                      "addAtIndices:(NSArray *)addAtIndices removeAtIndices:(NSArray *)removeAtIndices", false},
                 [this](const ScriptCall& call) {
                     const int container = tagOf(call.argument(0));
                     if (shadow_.manageChildren(container, tagsOf(call.argument(1)), tagsOf(call.argument(2)),
                                                tagsOf(call.argument(3)), tagsOf(call.argument(4)), tagsOf(call.argument(5))))
                         childrenChanged(container);
                 });
    exportMethod({"", "dispatchViewManagerCommand:(nonnull NSNumber *)reactTag commandID:(id)commandID commandArgs:(NSArray *)commandArgs", false},
                 [this](const ScriptCall& call) {
                     pending_.commands.push_back({tagOf(call.argument(0)), call.argument(1),
                                                  call.argument(2).is_array() ? call.argument(2) : Value::array()});
                 });
    // Where a view is on screen is the native view's to say, scrolled as it is; the shadow tree's frames
    // know nothing of scrolling.
    exportMethod({"", "measure:(nonnull NSNumber *)reactTag callback:(RCTResponseSenderBlock)callback", false},
                 [this](const ScriptCall& call) {
                     answerOnScreen(tagOf(call.argument(0)), [call](const std::optional<OnScreen>& place) {
                         if (!place)
                             return call.callback(0, Value::array());
                         const Rect& frame = place->frame;
                         call.callback(0, Value::array({frame.minX(), frame.minY(), frame.width(), frame.height(),
                                                        place->inRoot.minX(), place->inRoot.minY()}));
                     });
                 });
    exportMethod({"", "measureInWindow:(nonnull NSNumber *)reactTag callback:(RCTResponseSenderBlock)callback", false},
                 [this](const ScriptCall& call) {
                     answerOnScreen(tagOf(call.argument(0)), [call](const std::optional<OnScreen>& place) {
                         const auto& window = place ? place->inWindow : Rect();
                         call.callback(0, place ? Value::array({window.minX(), window.minY(), window.width(), window.height()})
                                                : Value::array());
                     });
                 });
    exportMethod({"", "measureLayout:(nonnull NSNumber *)reactTag relativeTo:(nonnull NSNumber *)ancestorReactTag "
                      "errorCallback:(RCTResponseSenderBlock)errorCallback callback:(RCTResponseSenderBlock)callback", false},
                 [this](const ScriptCall& call) {
                     answerAfterMount([this, call, tag = tagOf(call.argument(0)), ancestor = tagOf(call.argument(1))] {
                         const auto frame = shadow_.frameInRoot(tag);
                         const auto outer = shadow_.frameInRoot(ancestor);
                         if (!frame || !outer)
                             return call.callback(0, Value::array({{{"message", "the view or its ancestor is not laid out"}}}));
                         call.callback(1, Value::array({frame->x - outer->x, frame->y - outer->y, frame->width, frame->height}));
                     });
                 });
    exportMethod({"", "measureLayoutRelativeToParent:(nonnull NSNumber *)reactTag errorCallback:(RCTResponseSenderBlock)errorCallback "
                      "callback:(RCTResponseSenderBlock)callback", false},
                 [this](const ScriptCall& call) {
                     answerAfterMount([this, call, tag = tagOf(call.argument(0))] {
                         const auto frame = shadow_.frame(tag);
                         if (!frame)
                             return call.callback(0, Value::array({{{"message", "the view is not laid out"}}}));
                         call.callback(1, Value::array({frame->x, frame->y, frame->width, frame->height}));
                     });
                 });
    exportMethod({"", "viewIsDescendantOf:(nonnull NSNumber *)reactTag ancestor:(nonnull NSNumber *)ancestor callback:(RCTResponseSenderBlock)callback", false},
                 [this](const ScriptCall& call) {
                     const int ancestor = tagOf(call.argument(1));
                     bool descends = false;
                     for (int tag = shadow_.parentOf(tagOf(call.argument(0))); tag && !descends; tag = shadow_.parentOf(tag))
                         descends = tag == ancestor;
                     call.callback(0, Value::array({descends}));
                 });
    exportMethod({"", "setJSResponder:(nonnull NSNumber *)reactTag blockNativeResponder:(BOOL)blockNativeResponder", false},
                 [](const ScriptCall&) {});
    exportMethod({"", "clearJSResponder", false}, [](const ScriptCall&) {});
    exportMethod({"", "configureNextLayoutAnimation:(NSDictionary *)config withCallback:(RCTResponseSenderBlock)callback "
                      "errorCallback:(RCTResponseSenderBlock)errorCallback", false},
                 [this](const ScriptCall& call) {
                     // Layout changes are not animated yet: the next one lands at once, and the animation is done.
                     answerAfterMount([call] { call.callback(0, Value::array()); });
                 });
    // React Native's renderer lets go of a root this way when its component is unmounted.
    exportMethod({"", "removeRootView:(nonnull NSNumber *)rootReactTag", false}, [this](const ScriptCall& call) {
        const int tag = tagOf(call.argument(0));
        if (!roots_.erase(tag))
            return log::warn("UIManager.removeRootView: {} is no root view; nothing changes", tag);
        shadow_.removeRoot(tag);
    });
    // The keyboard for a text input, or away from it, on the main thread where the views are.
    for (const bool focusing : {true, false})
        exportMethod({"", focusing ? "focus:(nonnull NSNumber *)reactTag" : "blur:(nonnull NSNumber *)reactTag", false},
                     [this, focusing](const ScriptCall& call) {
                         const int tag = tagOf(call.argument(0));
                         answerAfterMount([registry = registry_, tag, focusing] {
                             MainQueue::async([registry, tag, focusing] {
                                 if (auto* input = dynamic_cast<ReactTextInputView*>(registry->view(tag).get()))
                                     focusing ? input->focus() : input->blur();
                             });
                         });
                     });
    // React Native's JavaScript carries its own descriptions of the core views; the host gives
    // RCTVirtualText's, whose presence tells it that nested text is virtual, and the web views'.
    // The web view components' descriptions come from here, so that the props of ours (messaginEnableName,
    // useWebKit) reach the native view.
    exportMethod({"", "getConstantsForViewManager:(NSString *)viewManagerName", true}, [](const ScriptCall& call) {
        const Value& name = call.argument(0);
        if (name == "RCTVirtualText")
            call.resolve(Value{{"NativeProps", Value::object()}, {"baseModuleName", "RCTView"}});
        else if (name == "RNCWebView" || name == "RCTWebView" || name == "RCTWKWebView")
            call.resolve(ReactWebView::viewConfig());
        else
            call.resolve(Value());
    });
    exportMethod({"", "getDefaultEventTypes", true}, [](const ScriptCall& call) { call.resolve(Value::array()); });
}

void UIManagerModule::childrenChanged(int containerTag)
{
    changedContainers_.insert(containerTag);
}

void UIManagerModule::answerAfterMount(std::function<void()> answer)
{
    answers_.push_back(std::move(answer));
}

void UIManagerModule::answerOnScreen(int tag, std::function<void(const std::optional<OnScreen>&)> answer)
{
    // After the batch's views have gone to the main thread, there, where they are.
    answerAfterMount([registry = registry_, tag, answer = std::move(answer)] {
        MainQueue::async([registry, tag, answer] {
            const auto view = registry->view(tag);
            if (!view || !view->superview())
                return answer(std::nullopt);
            const Rect bounds = view->bounds();
            answer(OnScreen{view->frame(), view->convertRectTo(bounds, registry->rootOf(*view).get()),
                            view->convertRectTo(bounds, nullptr)});
        });
    });
}

void UIManagerModule::batchDidComplete()
{
    mount();
}

void UIManagerModule::mount()
{
    std::vector<ShadowTree::LaidOut> changes;
    for (int root : roots_) {
        auto laidOut = shadow_.layout(root);
        changes.insert(changes.end(), laidOut.begin(), laidOut.end());
    }
    MountBatch batch = std::exchange(pending_, {});
    batch.frames = changes;
    batch.removed = shadow_.takeRemoved();
    for (int tag : batch.removed)
        safeAreaViews_.erase(tag);
    for (int container : std::exchange(changedContainers_, {})) {
        if (roots_.count(container) || (shadow_.contains(container) && !shadow_.isVirtual(container)))
            batch.children.push_back({container, shadow_.nativeChildrenOf(container)});
    }
    std::set<int> texts;
    for (int tag : shadow_.takeChangedTexts())
        texts.insert(tag);
    for (const auto& change : changes)
        if (shadow_.textContent(change.tag))
            texts.insert(change.tag);
    for (int tag : texts)
        if (auto content = shadow_.textContent(tag))
            batch.texts.push_back({tag, std::move(*content)});
    if (!batch.empty())
        MainQueue::async([registry = registry_, batch = std::move(batch)] { registry->apply(batch); });
    sendLayoutEvents(changes);
    for (auto& answer : std::exchange(answers_, {}))
        answer();
}

void UIManagerModule::keepSafeArea(int tag, const std::string& viewName, const Value& changed)
{
    if (!SafeAreaPadding::appliesTo(viewName))
        return;
    auto& view = safeAreaViews_[tag];
    view.viewName = viewName;
    if (changed.is_object())
        for (const auto& [name, value] : changed.items()) {
            if (value.is_null())
                view.props.erase(name);
            else
                view.props[name] = value;
        }
    shadow_.updateView(tag, SafeAreaPadding::layoutProps(viewName, view.props, safeAreaInsets_));
}

void UIManagerModule::sendLayoutEvents(const std::vector<ShadowTree::LaidOut>& changes)
{
    auto bridge = this->bridge();
    if (!bridge)
        return;
    for (const auto& change : changes)
        if (shadow_.wantsLayoutEvents(change.tag))
            bridge->callFunction("RCTEventEmitter", "receiveEvent",
                                 Value::array({change.tag, "topLayout", {{"layout", frameValue(change.frame)}}}));
}

std::shared_ptr<TouchHandler> UIManagerModule::makeTouchHandler()
{
    return TouchHandler::create(registry_, [weak = weak_from_this()](Value touches) {
        if (auto self = weak.lock())
            if (auto bridge = self->bridge())
                bridge->callFunction("RCTEventEmitter", "receiveTouches", std::move(touches));
    });
}

void UIManagerModule::registerRootView(int tag, const std::shared_ptr<View>& view)
{
    registry_->addRoot(tag, view);
    auto handler = makeTouchHandler();
    view->addGestureRecognizer(handler);
    touchHandlers_[tag] = handler;
}

void UIManagerModule::rootViewChanged(int tag, const View& view)
{
    auto bridge = this->bridge();
    if (!bridge)
        return;
    const auto window = view.window();
    bridge->runOnMethodQueue(*this, [self = shared_from_this(), tag, size = view.bounds().size,
                                      windowSize = window ? window->bounds().size : Screen::mainScreen().bounds().size,
                                      insets = Screen::mainScreen().safeAreaInsets()] {
        self->shadow_.setRoot(tag, size.width, size.height);
        self->roots_.insert(tag);
        self->windowSize_ = windowSize;
        self->shadow_.setWindowSize(windowSize.width, windowSize.height);
        if (insets != self->safeAreaInsets_) {
            self->safeAreaInsets_ = insets;
            for (const auto& [safeTag, safeView] : self->safeAreaViews_)
                self->keepSafeArea(safeTag, safeView.viewName, Value());
        }
        self->mount();
    });
}

void UIManagerModule::windowChanged(const Size& size)
{
    if (auto bridge = this->bridge())
        bridge->runOnMethodQueue(*this, [self = shared_from_this(), size] {
            if (size == self->windowSize_)
                return;
            self->windowSize_ = size;
            self->shadow_.setWindowSize(size.width, size.height);
            self->mount();
        });
}

void UIManagerModule::unregisterRootView(int tag)
{
    registry_->removeRoot(tag);
    touchHandlers_.erase(tag);
    if (auto bridge = this->bridge())
        bridge->runOnMethodQueue(*this, [self = shared_from_this(), tag] {
            // The script's renderer may have let go of it first.
            if (!self->roots_.erase(tag))
                return;
            self->shadow_.removeRoot(tag);
            self->mount();
        });
}

int UIManagerModule::reactTagAt(const View* view) const
{
    return registry_->reactTagAt(view);
}

std::shared_ptr<View> UIManagerModule::viewForTag(int tag) const
{
    return registry_->view(tag);
}

}  // namespace kit
