#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace kit {

class Button;
class ImageView;
class Label;

// The words the widget shows, in one of its languages.
struct CaptchaTexts {
    std::string title;
    std::string hint;
    std::string loading;
    std::string checking;
    std::string wrong;
    std::string passed;
    std::string loadFailed;
    std::string checkFailed;
    std::string refresh;

    // 0: simplified Chinese; anything else: English.
    static CaptchaTexts forLanguage(long language);
};

// The slide puzzle's interface: a dimmed backdrop over the whole window and a card on it with a title,
// a close button, the puzzle picture with its gap, the piece, a line of status text, a slider whose
// thumb carries the piece along, and a refresh button. Dragging the thumb moves the piece; letting go
// submits where it is. While it is in a window it takes the keyboard: Left and Right move the piece one
// point (ten with Shift), Enter or Space submits, Escape closes. It only shows; what its buttons and
// answers mean is its owner's (onSubmit, onRefresh, onClose). Main thread.
class CaptchaView : public View {
public:
    static std::shared_ptr<CaptchaView> create(CaptchaTexts texts);

    // Told the piece's left edge in points from the picture's, when the member lets go or presses Enter.
    std::function<void(double)> onSubmit;
    std::function<void()> onRefresh;
    std::function<void()> onClose;

    // Adds it over everything in the window, fading in when animated, and takes the keyboard.
    void presentIn(const std::shared_ptr<View>& window, bool animated);
    // Fades out when animated, then leaves its window.
    void dismiss(bool animated);

    // A line of status text: plain, an error (red) or good news (green).
    enum class Tone { plain, error, success };

    // A spinner-less waiting state: no puzzle, the slider still, the text given.
    void showWaiting(const std::string& message, Tone tone = Tone::plain);
    // A new puzzle: the picture (`size` points), and the piece at the left edge, `pieceY` from the top.
    // The status text stays as it is.
    void showPuzzle(ImagePtr picture, ImagePtr piece, const Size& size, double pieceY);
    void showMessage(const std::string& message, Tone tone);
    // Shakes the piece, as a wrong answer does.
    void shakePiece();

    // Whether the slider takes the member's moves (a puzzle is shown and no answer is pending).
    bool acceptsMoves() const { return acceptsMoves_; }
    void setAcceptsMoves(bool accepts) { acceptsMoves_ = accepts; }
    double pieceOffset() const { return offset_; }
    void setPieceOffset(double offset);

    const std::string& message() const { return message_; }
    std::shared_ptr<View> card() const { return card_; }
    std::shared_ptr<View> thumb() const { return thumb_; }
    std::shared_ptr<ImageView> pieceView() const { return piece_; }
    std::shared_ptr<Button> refreshButton() const { return refresh_; }
    std::shared_ptr<Button> closeButton() const { return close_; }

    void layoutSubviews() override;
    bool keyPressed(const KeyPress& press) override;

private:
    CaptchaView() = default;
    void build();
    double largestOffset() const;
    void submit();

    CaptchaTexts texts_;
    Size puzzleSize_{300, 150};
    Size pieceSize_{50, 50};
    double pieceY_ = 0;
    double offset_ = 0;
    double dragStartOffset_ = 0;
    bool acceptsMoves_ = false;
    std::string message_;

    std::shared_ptr<View> card_;
    std::shared_ptr<Label> title_;
    std::shared_ptr<Button> close_;
    std::shared_ptr<ImageView> picture_;
    std::shared_ptr<ImageView> piece_;
    std::shared_ptr<Label> status_;
    std::shared_ptr<View> track_;
    std::shared_ptr<View> trail_;
    std::shared_ptr<Label> hint_;
    std::shared_ptr<View> thumb_;
    std::shared_ptr<Button> refresh_;
};

}  // namespace kit
