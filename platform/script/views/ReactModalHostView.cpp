#include "platform/script/views/ReactModalHostView.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/Log.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace kit {
namespace {

// The whole-window view a modal's content is shown in. It takes the touches that miss the content, so
// nothing under the modal gets them, and the keys while it is up.
class ModalContentView : public View {
public:
    static std::shared_ptr<ModalContentView> create()
    {
        std::shared_ptr<ModalContentView> view(new ModalContentView);
        view->initWithFrame({});
        return view;
    }

    void layoutSubviews() override
    {
        View::layoutSubviews();
        if (bounds().size == laidOut_)
            return;
        laidOut_ = bounds().size;
        if (didLayout)
            didLayout(laidOut_);
    }
    bool keyPressed(const KeyPress& press) override { return keyHandler && keyHandler(press); }

    std::function<void(const Size&)> didLayout;
    std::function<bool(const KeyPress&)> keyHandler;

private:
    ModalContentView() = default;
    Size laidOut_{-1, -1};
};

// Presents the content view: sliding up as any presented controller does, or fading.
class ModalContentController : public ViewController {
public:
    static std::shared_ptr<ModalContentController> create(std::shared_ptr<View> content)
    {
        std::shared_ptr<ModalContentController> controller(new ModalContentController);
        controller->setView(std::move(content));
        return controller;
    }
    void setFades(bool fades) { fades_ = fades; }

protected:
    void animatePresentation(bool presenting, std::function<void()> done) override
    {
        if (!fades_)
            return ViewController::animatePresentation(presenting, std::move(done));
        auto shown = view();
        if (presenting)
            shown->setAlpha(0);
        View::animate(
            presentationDuration, [&] { shown->setAlpha(presenting ? 1 : 0); },
            [weak = std::weak_ptr(shown), presenting, done = std::move(done)](bool) {
                done();
                // Off screen now; a later presentation starts from a visible view.
                if (auto view = weak.lock(); view && !presenting)
                    view->setAlpha(1);
            });
    }

private:
    ModalContentController() = default;
    bool fades_ = false;
};

}  // namespace

std::shared_ptr<ReactModalHostView> ReactModalHostView::create(int reactTag, ViewEventSink events)
{
    std::shared_ptr<ReactModalHostView> host(new ReactModalHostView(std::move(events)));
    host->initWithFrame({});
    host->setTag(reactTag);
    std::weak_ptr<ReactModalHostView> weak = host;
    auto container = ModalContentView::create();
    container->didLayout = [weak](const Size& size) {
        if (auto self = weak.lock())
            self->containerDidLayout(size);
    };
    container->keyHandler = [weak](const KeyPress& press) {
        auto self = weak.lock();
        if (!self || !self->presented_ || press.key != Key::escape)
            return false;
        self->events_(self->reactTag(), "topRequestClose", Value::object());
        return true;
    };
    host->controller_ = ModalContentController::create(container);
    return host;
}

ReactModalHostView::ReactModalHostView(ViewEventSink events)
    : ReactView("RCTModalHostView")
    , events_(std::move(events))
{
}

ReactModalHostView::~ReactModalHostView()
{
    if (auto presenter = presented_ ? controller_->presentingViewController() : nullptr)
        presenter->dismissViewController(false);
}

void ReactModalHostView::setContent(const std::vector<std::shared_ptr<View>>& children)
{
    auto container = contentContainer();
    for (const auto& shown : std::vector(container->subviews()))
        if (std::find(children.begin(), children.end(), shown) == children.end())
            shown->removeFromSuperview();
    for (size_t index = 0; index < children.size(); ++index)
        container->insertSubview(children[index], index);
}

std::shared_ptr<View> ReactModalHostView::contentContainer() const
{
    return controller_->view();
}

void ReactModalHostView::setContentSizeObserver(std::function<void(const Size&)> observer)
{
    sizeObserver_ = std::move(observer);
}

void ReactModalHostView::applyProp(const std::string& name, const Value& value)
{
    if (name == "visible") {
        const bool visible = !value.is_boolean() || value.get<bool>();
        visibleTurnedOff_ = visibleTurnedOff_ || (visible_ && !visible);
        visible_ = visible;
    } else if (name == "animationType") {
        const std::string type = value.is_string() ? value.get<std::string>() : "none";
        animation_ = type == "slide" ? Animation::slide : type == "fade" ? Animation::fade : Animation::none;
        if (type != "none" && animation_ == Animation::none)
            log::warn("RCTModalHostView {}: animationType \"{}\" is none of none, slide, fade; shown at once",
                      reactTag(), type);
    } else if (name == "transparent" || name == "presentationStyle") {
        const auto transparent = props().find("transparent");
        const auto style = props().find("presentationStyle");
        overFullScreen_ = (transparent != props().end() && *transparent == true)
            || (style != props().end() && *style == "overFullScreen");
    }
}

void ReactModalHostView::propsDidChange()
{
    updatePresentation();
}

void ReactModalHostView::didMoveToWindow()
{
    ReactView::didMoveToWindow();
    updatePresentation();
}

void ReactModalHostView::updatePresentation()
{
    const bool turnedOff = std::exchange(visibleTurnedOff_, false);
    if (visible_ && window()) {
        if (!presented_)
            present();
        return;
    }
    if (presented_ || turnedOff)
        dismiss(turnedOff && window() && animation_ != Animation::none, turnedOff);
}

void ReactModalHostView::present()
{
    auto window = this->window();
    auto over = window->rootViewController();
    while (over && over->presentedViewController())
        over = over->presentedViewController();
    if (!over) {
        log::error("RCTModalHostView {}: its window has no controller to show the modal over; it is not shown",
                   reactTag());
        return;
    }
    auto controller = std::static_pointer_cast<ModalContentController>(controller_);
    controller->setFades(animation_ == Animation::fade);
    controller->setModalPresentationStyle(overFullScreen_ ? UIModalPresentationOverFullScreen
                                                          : UIModalPresentationFullScreen);
    toldLandscape_.reset();
    std::weak_ptr<ReactModalHostView> weak = std::static_pointer_cast<ReactModalHostView>(shared_from_this());
    over->presentViewController(controller, animation_ != Animation::none, [weak] {
        if (auto self = weak.lock())
            self->events_(self->reactTag(), "topShow", Value::object());
    });
    presented_ = controller->presentingViewController() != nullptr;
    if (!presented_) {
        log::error("RCTModalHostView {}: the modal could not be shown (it is still leaving?)", reactTag());
        return;
    }
    window->takeKeys(contentContainer());
    // Its size and orientation are told now, not at the next drawing.
    containerDidLayout(contentContainer()->bounds().size);
}

void ReactModalHostView::dismiss(bool animated, bool tellScript)
{
    auto presenter = presented_ ? controller_->presentingViewController() : nullptr;
    presented_ = false;
    std::weak_ptr<ReactModalHostView> weak = std::static_pointer_cast<ReactModalHostView>(shared_from_this());
    auto told = [weak, tellScript] {
        if (auto self = weak.lock(); self && tellScript)
            self->events_(self->reactTag(), "topDismiss", Value::object());
    };
    // Taken away by someone else already: the script still hears it is gone.
    if (presenter)
        presenter->dismissViewController(animated, told);
    else
        told();
}

void ReactModalHostView::containerDidLayout(const Size& size)
{
    if (sizeObserver_)
        sizeObserver_(size);
    const bool landscape = size.width > size.height;
    if (toldLandscape_ == landscape)
        return;
    toldLandscape_ = landscape;
    events_(reactTag(), "topOrientationChange", {{"orientation", landscape ? "landscape" : "portrait"}});
}

}  // namespace kit
