#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {

enum AlertActionStyle : long {
    UIAlertActionStyleDefault = 0,
    UIAlertActionStyleCancel = 1,
    UIAlertActionStyleDestructive = 2,
};

// One button of an alert or action sheet. The handler runs when the button is tapped, after the
// alert has started to go away; it gets the action itself. Owned by its AlertController; main thread.
class AlertAction : public std::enable_shared_from_this<AlertAction> {
public:
    using Handler = std::function<void(const std::shared_ptr<AlertAction>&)>;

    static std::shared_ptr<AlertAction> create(std::optional<std::string> title, AlertActionStyle style,
                                               Handler handler = {});
    AlertAction(const AlertAction&) = delete;
    AlertAction& operator=(const AlertAction&) = delete;

    const std::optional<std::string>& title() const { return title_; }
    AlertActionStyle style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // Runs the handler, if any.
    void perform();

private:
    AlertAction(std::optional<std::string> title, AlertActionStyle style, Handler handler);

    std::optional<std::string> title_;
    AlertActionStyle style_;
    Handler handler_;
    bool enabled_ = true;
};

}  // namespace kit
