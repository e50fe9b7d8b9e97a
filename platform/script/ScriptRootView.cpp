#include "platform/script/ScriptRootView.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/script/ScriptBridge.h"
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
    // Attaching comes last, when the name and properties the bridge can ask for are in place, and
    // outside the constructor because it passes the shared_ptr.
    if (view->bridge_)
        view->tag_ = view->bridge_->attachRootView(view);
    else
        log::error("ScriptRootView \"{}\" made without a bridge; nothing will be drawn", view->moduleName_);
    return view;
}

ScriptRootView::ScriptRootView() = default;

ScriptRootView::~ScriptRootView()
{
    // Detaches by tag, since weak references to this view no longer lock by now.
    if (bridge_)
        bridge_->detachRootView(tag_);
}

void ScriptRootView::showError(const ScriptError& error)
{
    if (!MainQueue::isMainThread()) {
        log::error("ScriptRootView \"{}\": showError() off the main thread; ignored", moduleName_);
        return;
    }
    // What the bundle mounted stays below the panel, which covers it.
    if (errorPanel_)
        errorPanel_->removeFromSuperview();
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
    if (errorPanel_) {
        // Views the UI manager mounts later stay under it.
        if (subviews().back() != errorPanel_)
            bringSubviewToFront(errorPanel_);
        errorPanel_->setFrame(bounds());
        const double inner = std::max(0.0, width - 2 * errorMargin);
        const double height = errorLabel_->sizeThatFits({inner, 0}).height;
        errorLabel_->setFrame({errorMargin, errorMargin * 3, inner, height});
    }
}

}  // namespace kit
