#include "platform/script/ScriptRootView.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/script/ScriptBridge.h"
#include "platform/script/ScriptElementTree.h"
#include "platform/script/ScriptWebView.h"
#include "platform/ui/Font.h"

namespace kit {
namespace {

constexpr Color errorRed{0.8, 0.1, 0.1, 1};
constexpr double errorMargin = 20;

}  // namespace

std::shared_ptr<ScriptRootView> ScriptRootView::create(std::shared_ptr<ScriptBridge> bridge, std::string moduleName,
                                                       Value initialProperties)
{
    std::shared_ptr<ScriptRootView> view(new ScriptRootView);
    view->initWithFrame({});
    view->moduleName_ = std::move(moduleName);
    view->initialProperties_ = std::move(initialProperties);
    view->bridge_ = std::move(bridge);
    if (view->bridge_)
        view->tag_ = view->bridge_->attachRootView(view);
    else
        log::error("ScriptRootView \"{}\" made without a bridge; nothing will be drawn", view->moduleName_);
    return view;
}

ScriptRootView::ScriptRootView() = default;

ScriptRootView::~ScriptRootView()
{
    if (bridge_)
        bridge_->detachRootView(tag_);
}

void ScriptRootView::removeWebViews()
{
    for (const auto& [key, view] : webViews_)
        view->removeFromSuperview();
    webViews_.clear();
}

void ScriptRootView::clear()
{
    tree_.reset();
    removeWebViews();
    if (errorPanel_)
        errorPanel_->removeFromSuperview();
    errorPanel_.reset();
    errorLabel_.reset();
}

void ScriptRootView::draw(const Value& description)
{
    if (!MainQueue::isMainThread()) {
        log::error("ScriptRootView \"{}\": draw() off the main thread; ignored", moduleName_);
        return;
    }
    if (!description.is_object()) {
        log::error("ScriptRootView \"{}\": a drawing must be an object, got {}", moduleName_, toJSON(description));
        return;
    }
    auto generation = description.find("generation");
    generation_ = generation != description.end() && generation->is_number_integer() ? generation->get<int>() : 0;
    static const Value none = Value::array();
    auto elements = description.find("elements");
    std::weak_ptr<ScriptRootView> weak = std::static_pointer_cast<ScriptRootView>(shared_from_this());
    std::map<std::string, std::shared_ptr<ScriptWebView>> drawn;
    ScriptElementTree::Hooks hooks{
        [weak, generation = generation_](int handler) {
            if (auto self = weak.lock(); self && self->bridge_)
                self->bridge_->press(self->tag_, generation, handler);
        },
        [this, &drawn](const Value& element) -> std::shared_ptr<View> { return webViewFor(element, drawn); }};
    // The new drawing is made before the old one goes, so the web views it keeps stay where they are.
    auto previous = std::move(tree_);
    tree_ = std::make_unique<ScriptElementTree>(*this, elements != description.end() ? *elements : none, std::move(hooks));
    previous.reset();
    for (const auto& [key, view] : webViews_)
        if (drawn.count(key) == 0 || drawn[key] != view)
            view->removeFromSuperview();
    webViews_ = std::move(drawn);
    if (errorPanel_)
        errorPanel_->removeFromSuperview();
    errorPanel_.reset();
    errorLabel_.reset();
    setNeedsLayout();
    layoutIfNeeded();
    setNeedsDisplay();
}

void ScriptRootView::showError(const ScriptError& error)
{
    if (!MainQueue::isMainThread()) {
        log::error("ScriptRootView \"{}\": showError() off the main thread; ignored", moduleName_);
        return;
    }
    clear();
    errorPanel_ = View::create();
    errorPanel_->setBackgroundColor(errorRed);
    errorLabel_ = Label::create();
    errorLabel_->setNumberOfLines(0);
    errorLabel_->setFont(Font::systemFont(15));
    errorLabel_->setTextColor(Color::white());
    const std::string place = error.place();
    errorLabel_->setText(place.empty() ? error.message : error.message + "\n\n" + place);
    errorPanel_->addSubview(errorLabel_);
    addSubview(errorPanel_);
    setNeedsLayout();
    layoutIfNeeded();
    setNeedsDisplay();
}

std::shared_ptr<ScriptWebView> ScriptRootView::webViewFor(const Value& element,
                                                         std::map<std::string, std::shared_ptr<ScriptWebView>>& drawn)
{
    const auto text = [](const Value& object, const char* key) {
        const auto found = object.find(key);
        return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    const auto flag = [](const Value& object, const char* key) {
        const auto found = object.find(key);
        return found != object.end() && found->is_boolean() && found->get<bool>();
    };
    const std::string key = text(element, "key");
    if (drawn.count(key)) {
        log::warn("ScriptRootView \"{}\": two WebView elements are keyed \"{}\"; the second is left out", moduleName_, key);
        return nullptr;
    }
    const bool modern = flag(element, "modern");
    auto kept = webViews_.find(key);
    auto view = kept != webViews_.end() && kept->second->isModern() == modern ? kept->second : ScriptWebView::create(modern);
    view->setMessaginEnableName(text(element, "messaginEnableName"));
    view->setMessagingEnabled(flag(element, "messagingEnabled"));
    std::weak_ptr<ScriptRootView> weak = std::static_pointer_cast<ScriptRootView>(shared_from_this());
    view->setOnMessage([weak, key](Value event) {
        if (auto self = weak.lock(); self && self->bridge_)
            self->bridge_->webViewMessage(self->tag_, key, std::move(event));
    });
    const auto source = element.find("source");
    if (source != element.end() && source->is_object()) {
        ScriptWebView::Source wanted{text(*source, "uri"), std::nullopt, text(*source, "baseUrl")};
        if (const auto html = source->find("html"); html != source->end() && html->is_string())
            wanted.html = html->get<std::string>();
        view->setSource(wanted);
    } else {
        log::warn("ScriptRootView \"{}\": the WebView \"{}\" has no source {{uri}} or {{html}}; nothing is loaded", moduleName_, key);
    }
    drawn[key] = view;
    return view;
}

void ScriptRootView::postToWebView(const std::string& key, const std::string& message)
{
    if (auto view = webView(key))
        view->postMessage(message);
    else
        log::warn("ScriptRootView \"{}\": no WebView \"{}\" to post a message to; dropped", moduleName_, key);
}

std::shared_ptr<ScriptWebView> ScriptRootView::webView(const std::string& key) const
{
    const auto found = webViews_.find(key);
    return found == webViews_.end() ? nullptr : found->second;
}

std::optional<std::string> ScriptRootView::errorText() const
{
    if (!errorLabel_)
        return std::nullopt;
    return errorLabel_->text();
}

void ScriptRootView::layoutSubviews()
{
    View::layoutSubviews();
    if (bridge_ && bounds().size != laidOutSize_) {
        laidOutSize_ = bounds().size;
        bridge_->rootViewDidLayout(tag_, *this);
    }
    const double width = bounds().width();
    if (tree_)
        tree_->layout(width);
    if (errorPanel_) {
        errorPanel_->setFrame(bounds());
        const double inner = std::max(0.0, width - 2 * errorMargin);
        const double height = errorLabel_->sizeThatFits({inner, 0}).height;
        errorLabel_->setFrame({errorMargin, errorMargin * 3, inner, height});
    }
}

}  // namespace kit
