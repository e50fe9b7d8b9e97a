#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ObserverSlot.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace kit {

enum AlertControllerStyle : long {
    UIAlertControllerStyleActionSheet = 0,
    UIAlertControllerStyleAlert = 1,
};

// How an alert's text field shows what is typed: as it is, or a dot for each character (a password).
enum class AlertTextEntry { plain, secure };

class AlertView;

// The phone's alert and action sheet, shown by presenting it (presentViewController) over a dimmed
// window, without the presenter disappearing. An alert is a centred box 270 points wide: title,
// message, text fields, then its buttons, side by side for two actions (cancel on the left) and
// stacked otherwise (cancel last). The buttons always stay on screen: a title and message taller than
// the room they leave are shown whole in a part of the box that scrolls. An action sheet rises from the bottom, its cancel action in a
// box of its own. Tapping a button dismisses the controller, then runs that action's handler; one
// tap counts per presentation. Main thread only.
class AlertController : public ViewController {
public:
    static std::shared_ptr<AlertController> create(std::optional<std::string> title, std::optional<std::string> message,
                                                   AlertControllerStyle preferredStyle);

    AlertControllerStyle preferredStyle() const { return style_; }
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> message);
    void setTitle(std::optional<std::string> title) override;

    void addAction(const std::shared_ptr<AlertAction>& action);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }
    // Alerts only (an action sheet logs and ignores it). configure runs on the new field at once.
    void addTextField(const std::function<void(const std::shared_ptr<TextField>&)>& configure = {},
                      AlertTextEntry entry = AlertTextEntry::plain);
    const std::vector<std::shared_ptr<TextField>>& textFields() const { return textFields_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    // Told of every alert or action sheet as it comes on screen, in the process.
    static ObserverSlot<const AlertController&>& shownAlerts();

protected:
    AlertController(std::optional<std::string> message, AlertControllerStyle style);
    // Alerts fade in and out; action sheets fade the backdrop and slide the sheet.
    void animatePresentation(bool presenting, std::function<void()> done) override;

private:
    friend class AlertView;
    void contentDidChange();
    void actionTapped(const std::shared_ptr<AlertAction>& action);

    std::optional<std::string> message_;
    AlertControllerStyle style_;
    std::vector<std::shared_ptr<AlertAction>> actions_;
    std::vector<std::shared_ptr<TextField>> textFields_;
    std::shared_ptr<AlertView> alertView_;
    bool tapped_ = false;
};

}  // namespace kit
