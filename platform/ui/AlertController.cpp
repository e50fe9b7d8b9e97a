#include "platform/ui/AlertController.h"

#include <algorithm>
#include <limits>

#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"

namespace kit {
namespace {

constexpr double alertWidth = 270;
// Kept on both sides of the header, so a 270-point alert leaves 270 - 2 * 16 = 238 points for
// text.
constexpr double alertPadding = 16;
constexpr double alertButtonHeight = 44;
// The least room kept between an alert and the window's top and bottom edges.
constexpr double alertMargin = 20;
constexpr double sheetMargin = 8;
// A 375-point window gives a sheet of 375 - 2 * 8 = 359 points; a 600-point one is held to this
// limit.
constexpr double sheetMaximumWidth = 400;
constexpr double sheetRowHeight = 57;
constexpr double cornerRadius = 13;
constexpr double hairline = 0.5;

constexpr Color boxColor{0.97, 0.97, 0.97, 1};
constexpr Color separatorColor{0.24, 0.24, 0.26, 0.29};
constexpr Color tintColor{0, 0.478, 1, 1};
constexpr Color destructiveColor{1, 0.231, 0.188, 1};
constexpr Color sheetHeaderColor{0.56, 0.56, 0.58, 1};

// The height is left open, so this is what the whole text needs when wrapped at `width`.
double heightOf(const Label& label, double width)
{
    return label.sizeThatFits({width, std::numeric_limits<double>::max()}).height;
}

}  // namespace

// The alert's whole-window view: the dimmed backdrop with the box (or the sheet) on it. Rebuilt when
// the controller's content changes; laid out from its own bounds, so it follows the window when the
// interface turns.
class AlertView : public View {
public:
    // The frame starts empty because every position is worked out from the bounds at layout time.
    static std::shared_ptr<AlertView> create(AlertController& controller)
    {
        std::shared_ptr<AlertView> view(new AlertView);
        view->initWithFrame({});
        view->setBackgroundColor(Color::black(0.4));
        view->rebuild(controller);
        return view;
    }

    void rebuild(AlertController& controller)
    {
        for (const auto& part : std::vector(subviews()))
            part->removeFromSuperview();
        sheet_ = controller.style_ == UIAlertControllerStyleActionSheet;
        headerParts_.clear();
        rows_.clear();
        cancelRow_.reset();
        box_ = makeBox();
        cancelBox_.reset();
        container_ = sheet_ ? View::create() : box_;
        if (sheet_)
            container_->addSubview(box_);
        addSubview(container_);
        header_ = ScrollView::create();
        header_->setShowsHorizontalScrollIndicator(false);
        box_->addSubview(header_);

        const Color headerColor = sheet_ ? sheetHeaderColor : Color::black();
        if (auto title = controller.title(); title && !title->empty())
            headerParts_.push_back(makeLabel(*title, sheet_ ? 13 : 17, headerColor));
        if (auto message = controller.message_; message && !message->empty())
            headerParts_.push_back(makeLabel(*message, 13, headerColor));
        if (!sheet_) {
            for (const auto& field : controller.textFields_) {
                headerParts_.push_back(field);
                header_->addSubview(field);
            }
        }

        std::weak_ptr<AlertController> weakController =
            std::static_pointer_cast<AlertController>(controller.shared_from_this());
        std::vector<std::shared_ptr<AlertAction>> ordered;
        std::shared_ptr<AlertAction> cancel;
        for (const auto& action : controller.actions_) {
            if (action->style() == UIAlertActionStyleCancel && !cancel)
                cancel = action;
            else
                ordered.push_back(action);
        }
        // Two buttons in a row put cancel on the left; stacked ones, and the sheet, keep it last.
        const bool row = !sheet_ && controller.actions_.size() == 2;
        if (cancel && row)
            ordered.insert(ordered.begin(), cancel);
        else if (cancel && !sheet_)
            ordered.push_back(cancel);
        for (const auto& action : ordered)
            rows_.push_back(makeButton(action, weakController, box_));
        if (cancel && sheet_) {
            cancelBox_ = makeBox();
            container_->addSubview(cancelBox_);
            cancelRow_ = makeButton(cancel, weakController, cancelBox_);
        }
        buttonsInRow_ = row;
        setNeedsLayout();
    }

    void layoutSubviews() override
    {
        View::layoutSubviews();
        if (sheet_)
            layoutSheet();
        else
            layoutAlert();
    }

    // Where the sheet rests on screen, and where it waits below the bottom edge.
    Rect sheetFrame() const { return sheetFrame_; }
    // Moves the frame down until its top meets the bottom edge: with bounds 800 high and a sheet
    // resting at 500, the offset is 300.
    Rect sheetFrameBelow() const { return sheetFrame_.offsetBy(0, bounds().height() - sheetFrame_.minY()); }
    bool isSheet() const { return sheet_; }
    std::shared_ptr<View> container() const { return container_; }

private:
    AlertView() = default;

    static std::shared_ptr<View> makeBox()
    {
        auto box = View::create();
        box->setBackgroundColor(boxColor);
        box->layer().cornerRadius = cornerRadius;
        // Without clipping, the square buttons and separators would show beyond the rounded
        // corners.
        box->setClipsToBounds(true);
        return box;
    }

    std::shared_ptr<Label> makeLabel(const std::string& text, double size, Color color)
    {
        auto label = Label::create();
        label->setText(text);
        label->setFont(Font::systemFont(size));
        label->setTextColor(color);
        label->setTextAlignment(TextAlignment::center);
        label->setNumberOfLines(0);
        header_->addSubview(label);
        return label;
    }

    std::shared_ptr<Button> makeButton(const std::shared_ptr<AlertAction>& action,
                                       const std::weak_ptr<AlertController>& controller,
                                       const std::shared_ptr<View>& box)
    {
        auto button = Button::create();
        button->setTitle(action->title(), ControlStateNormal);
        const Color color = action->style() == UIAlertActionStyleDestructive ? destructiveColor : tintColor;
        button->setTitleColor(color, ControlStateNormal);
        button->setTitleColor(color.withAlpha(0.3), ControlStateDisabled);
        button->titleLabel()->setFont(Font::systemFont(sheet_ ? 20 : 17));
        // The state is copied from the action here, so enabling or disabling the action later
        // shows on the button after the next rebuild.
        button->setEnabled(action->isEnabled());
        // The tap does nothing once either the controller or the action has gone.
        std::weak_ptr<AlertAction> weakAction = action;
        button->addAction(
            [controller, weakAction](Control&) {
                auto alert = controller.lock();
                auto tapped = weakAction.lock();
                if (alert && tapped)
                    alert->actionTapped(tapped);
            },
            ControlEvent::touchUpInside);
        box->addSubview(button);
        return button;
    }

    std::shared_ptr<View> separator(const std::shared_ptr<View>& box, const Rect& frame)
    {
        auto line = View::create(frame);
        line->setBackgroundColor(separatorColor);
        line->setUserInteractionEnabled(false);
        box->addSubview(line);
        // Remembered so that the next layout can take the line away again.
        separators_.push_back(line);
        return line;
    }

    // Each layout draws its separators anew; without this, the old lines would pile up at their
    // former places.
    void clearSeparators()
    {
        for (const auto& line : separators_)
            line->removeFromSuperview();
        separators_.clear();
    }

    // Lays the title, message and fields out in the header, whole, from its top; the header shows at
    // most `maximum` points of them and scrolls through the rest. Gives the header's height.
    double layoutHeader(double width, double padding, double fieldHeight,
                        double maximum = std::numeric_limits<double>::max())
    {
        if (headerParts_.empty()) {
            header_->setFrame({});
            return 0;
        }
        const double inner = width - 2 * padding;
        double y = padding + 4;
        for (std::size_t i = 0; i < headerParts_.size(); ++i) {
            if (i)
                y += 6;
            const auto* label = dynamic_cast<const Label*>(headerParts_[i].get());
            const double height = label ? heightOf(*label, inner) : fieldHeight;
            headerParts_[i]->setFrame({padding, y, inner, height});
            y += height;
        }
        const double total = y + padding + 4;
        const double shown = std::min(total, std::max(0.0, maximum));
        header_->setFrame({0, 0, width, shown});
        header_->setContentSize({width, total});
        return shown;
    }

    void layoutAlert()
    {
        clearSeparators();
        const double width = std::min(alertWidth, bounds().width());
        // The buttons stay on screen whatever the message: the header gets what they leave, and scrolls.
        const double buttons = alertButtonHeight * (buttonsInRow_ && rows_.size() == 2 ? 1 : rows_.size());
        // In a window 600 high, a row of two buttons leaves the header 600 - 40 - 44 = 516 points,
        // and three stacked buttons leave 600 - 40 - 132 = 428.
        double y = layoutHeader(width, alertPadding, 26, bounds().height() - 2 * alertMargin - buttons);
        if (buttonsInRow_ && rows_.size() == 2) {
            separator(box_, {0, y, width, hairline});
            rows_[0]->setFrame({0, y, width / 2, alertButtonHeight});
            rows_[1]->setFrame({width / 2, y, width / 2, alertButtonHeight});
            separator(box_, {width / 2, y, hairline, alertButtonHeight});
            y += alertButtonHeight;
        } else {
            for (const auto& button : rows_) {
                separator(box_, {0, y, width, hairline});
                button->setFrame({0, y, width, alertButtonHeight});
                y += alertButtonHeight;
            }
        }
        // By now y is the height of the header and buttons together, so the box is centred by its
        // final size: 270 by 200 in a 390 by 844 window lands at 60, 322.
        box_->setFrame({(bounds().width() - width) / 2, (bounds().height() - y) / 2, width, y});
    }

    void layoutSheet()
    {
        clearSeparators();
        const double width = std::min(bounds().width() - 2 * sheetMargin, sheetMaximumWidth);
        // The field height is 0 because a sheet takes no text fields. No maximum is passed, so a
        // long message keeps its full height.
        double y = layoutHeader(width, alertPadding, 0);
        for (const auto& button : rows_) {
            // The first button gets no line above it when there is no header to part it from.
            if (y > 0)
                separator(box_, {0, y, width, hairline});
            button->setFrame({0, y, width, sheetRowHeight});
            y += sheetRowHeight;
        }
        box_->setFrame({0, 0, width, y});
        // A sheet with nothing but a cancel button has an empty main box.
        box_->setHidden(y == 0);
        double height = y;
        if (cancelBox_) {
            // Two buttons without a header make y = 114, so the cancel box starts at 122 and the
            // whole sheet is 179 high. With no main box the cancel box starts at 0, without the
            // gap.
            const double top = y > 0 ? y + sheetMargin : 0;
            cancelBox_->setFrame({0, top, width, sheetRowHeight});
            cancelRow_->setFrame({0, 0, width, sheetRowHeight});
            height = top + sheetRowHeight;
        }
        const double bottomGap = sheetMargin + Screen::mainScreen().safeAreaInsets().bottom;
        // In this view's coordinates, while the boxes above are placed relative to the container.
        // The animation reads it as the resting place.
        sheetFrame_ = {(bounds().width() - width) / 2, bounds().height() - bottomGap - height, width, height};
        container_->setFrame(sheetFrame_);
    }

    bool sheet_ = false;
    bool buttonsInRow_ = false;
    std::shared_ptr<View> container_;
    std::shared_ptr<View> box_;
    std::shared_ptr<View> cancelBox_;
    // The title, message and fields, in a scroll view of their own.
    std::shared_ptr<ScrollView> header_;
    std::vector<std::shared_ptr<View>> headerParts_;
    std::vector<std::shared_ptr<Button>> rows_;
    // Set together with cancelBox_, which is why layoutSheet tests the box alone.
    std::shared_ptr<Button> cancelRow_;
    std::vector<std::shared_ptr<View>> separators_;
    // Written by layoutSheet, so it stays empty for an alert.
    Rect sheetFrame_;
};

std::shared_ptr<AlertController> AlertController::create(std::optional<std::string> title,
                                                         std::optional<std::string> message,
                                                         AlertControllerStyle preferredStyle)
{
    std::shared_ptr<AlertController> alert(new AlertController(std::move(message), preferredStyle));
    alert->ViewController::setTitle(std::move(title));
    // Over full screen, the presenting view stays visible behind the dimmed backdrop.
    alert->setModalPresentationStyle(UIModalPresentationOverFullScreen);
    return alert;
}

AlertController::AlertController(std::optional<std::string> message, AlertControllerStyle style)
    : message_(std::move(message)), style_(style)
{
    // Any other value becomes an alert, so the rest of the code can test for one style and take
    // the other as given.
    if (style_ != UIAlertControllerStyleActionSheet && style_ != UIAlertControllerStyleAlert) {
        log::warn("alert: unknown style {}; showing an alert", static_cast<long>(style_));
        style_ = UIAlertControllerStyleAlert;
    }
}

void AlertController::setMessage(std::optional<std::string> message)
{
    message_ = std::move(message);
    contentDidChange();
}

void AlertController::setTitle(std::optional<std::string> title)
{
    ViewController::setTitle(std::move(title));
    contentDidChange();
}

void AlertController::addAction(const std::shared_ptr<AlertAction>& action)
{
    if (!action) {
        log::warn("alert: refused to add no action");
        return;
    }
    actions_.push_back(action);
    contentDidChange();
}

void AlertController::addTextField(const std::function<void(const std::shared_ptr<TextField>&)>& configure,
                                   AlertTextEntry entry)
{
    if (style_ != UIAlertControllerStyleAlert) {
        log::warn("alert: text fields belong to alerts; an action sheet ignores them");
        return;
    }
    auto field = TextField::create();
    field->setSecureTextEntry(entry == AlertTextEntry::secure);
    if (configure)
        configure(field);
    textFields_.push_back(field);
    contentDidChange();
}

// Until this runs, changes are just stored; the view made here picks them all up at once.
void AlertController::loadView()
{
    alertView_ = AlertView::create(*this);
    setView(alertView_);
}

void AlertController::contentDidChange()
{
    if (alertView_)
        alertView_->rebuild(*this);
}

// One slot serves all alerts, made on first use. Its observers are told each time an alert is
// about to appear, before its view is rebuilt.
ObserverSlot<const AlertController&>& AlertController::shownAlerts()
{
    static ObserverSlot<const AlertController&> slot;
    return slot;
}

void AlertController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    shownAlerts().notify(*this);
    // Lets the same controller be presented again after an earlier tap.
    tapped_ = false;
    // Actions can be enabled or disabled up to the moment the alert shows.
    contentDidChange();
}

void AlertController::actionTapped(const std::shared_ptr<AlertAction>& action)
{
    // The buttons are still on screen while the alert goes away, so a second tap in that time must
    // not run another handler.
    if (tapped_ || !action->isEnabled())
        return;
    tapped_ = true;
    // Dismissal may release the last other owner, so this holds the controller until the handler
    // has returned.
    auto keep = shared_from_this();
    dismissViewController(true);
    action->perform();
}

void AlertController::animatePresentation(bool presenting, std::function<void()> done)
{
    auto alertView = alertView_;
    // The sheet's frames come from layoutSheet, so a pending layout has to run before they are
    // read.
    alertView->layoutIfNeeded();
    auto container = alertView->container();
    const Rect resting = alertView->sheetFrame();
    const Rect below = alertView->sheetFrameBelow();
    const bool sheet = alertView->isSheet();
    if (presenting) {
        alertView->setAlpha(0);
        if (sheet)
            container->setFrame(below);
    }
    // The first closure captures locals by reference and so must run before this function returns.
    // The completion runs later, so it has its own copies and a weak view, which may be gone after
    // done().
    View::animate(
        presentationDuration,
        [&] {
            alertView->setAlpha(presenting ? 1 : 0);
            if (sheet)
                container->setFrame(presenting ? resting : below);
        },
        [weakView = std::weak_ptr(alertView), presenting, done = std::move(done)](bool) {
            done();
            // Off screen now; the next presentation starts from a visible view.
            if (auto view = weakView.lock(); view && !presenting)
                view->setAlpha(1);
        });
}

}  // namespace kit
