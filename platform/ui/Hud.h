#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/ObserverSlot.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace kit {

enum HudMode : long {
    HudModeText = 0,
    HudModeIndeterminate = 1,
};

enum HudBackgroundStyle : long {
    HudBackgroundStyleSolidColor = 0,
    // The renderer cannot blur what lies beneath; a translucent light base under the colour stands in.
    HudBackgroundStyleBlur = 1,
};

// The toast and loading overlay: a rounded box, centred on the view it covers (plus offset), sized to
// its text, with a spinner above the text in indeterminate mode. It fills that view and follows its
// size. Shown and hidden with a 0.3-second fade.
//
// Touches: in text mode only the box takes them, so the content around a toast stays usable; in
// indeterminate mode the whole overlay takes them, so nothing is tapped while it loads.
//
// Owned by the view it is added to; main thread only.
class Hud : public View {
public:
    // Adds a new overlay over the view and shows it. Without a view: a log line, and an overlay that
    // is in no view.
    static std::shared_ptr<Hud> showHUDAddedTo(const std::shared_ptr<View>& view, bool animated);
    // The topmost overlay of the view that is not hiding already, if any.
    static std::shared_ptr<Hud> forView(const std::shared_ptr<View>& view);
    // Hides forView(view), removing it when hidden; false when there is none.
    static bool hideHUDForView(const std::shared_ptr<View>& view, bool animated);
    ~Hud() override;

    HudMode mode() const { return mode_; }
    void setMode(HudMode mode);
    const std::string& labelText() const { return labelText_; }
    // Told of every text toast's text as it is set, in the process.
    static ObserverSlot<const std::string&>& toasts();
    void setLabelText(std::string text);
    const FontPtr& labelFont() const { return labelFont_; }
    void setLabelFont(FontPtr font);
    Color labelColor() const { return labelColor_; }
    void setLabelColor(Color color);

    HudBackgroundStyle bezelStyle() const { return bezelStyle_; }
    void setBezelStyle(HudBackgroundStyle style);
    Color bezelColor() const { return bezelColor_; }
    void setBezelColor(Color color);
    // Drawn beneath the bezel colour.
    std::optional<Color> bezelBackgroundColor() const { return bezelBackgroundColor_; }
    void setBezelBackgroundColor(std::optional<Color> color);
    // From the view's centre to the box's centre.
    Point offset() const { return offset_; }
    void setOffset(Point offset);
    bool removeFromSuperViewOnHide() const { return removeFromSuperViewOnHide_; }
    void setRemoveFromSuperViewOnHide(bool remove) { removeFromSuperViewOnHide_ = remove; }

    void showAnimated(bool animated);
    void hideAnimated(bool animated);
    // Hides after the delay on the main queue's clock; a later call replaces an earlier delay.
    void hideAnimated(bool animated, double delay);
    // Hiding has begun (and was not undone by showing again).
    bool hasFinished() const { return finished_; }

    // The box, in the overlay's coordinates.
    Rect bezelFrame() const;
    // Which of the spinner's twelve lines is brightest; advances while an indeterminate overlay shows.
    int spinnerStep() const { return spinnerStep_; }

    bool pointInside(const Point& point) const override;
    void draw(Painter& painter) const override;

    static constexpr double animationDuration = 0.3;
    static constexpr double margin = 20;
    static constexpr double spinnerSize = 37;
    static constexpr double spacing = 4;
    static constexpr double cornerRadius = 5;
    static constexpr double spinnerInterval = 1.0 / 12;

protected:
    Hud() = default;

private:
    struct Layout {
        Rect box;
        Rect spinner;
        Rect label;
    };
    Layout layout() const;
    void finish();
    void updateSpinner();

    HudMode mode_ = HudModeIndeterminate;
    std::string labelText_;
    FontPtr labelFont_ = Font::systemFont(16);
    Color labelColor_ = Color::white();
    HudBackgroundStyle bezelStyle_ = HudBackgroundStyleBlur;
    Color bezelColor_ = Color::black(0.8);
    std::optional<Color> bezelBackgroundColor_;
    Point offset_;
    bool removeFromSuperViewOnHide_ = false;
    bool showing_ = false;
    bool finished_ = false;
    int spinnerStep_ = 0;
    Timer hideTimer_;
    Timer spinnerTimer_;
};

}  // namespace kit
