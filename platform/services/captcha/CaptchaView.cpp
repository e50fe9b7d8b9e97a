/*
 * Draws the slide puzzle and turns drags and keys into one number, the piece's offset in points
 * from the picture's left edge. Drags and arrow keys go through setPieceOffset, which clamps and
 * stores the offset; layoutSubviews then places the piece, trail and thumb from it. acceptsMoves_
 * gates this input: showPuzzle opens it, while submit, showWaiting and dismiss close it. The view
 * does not judge an answer; it hands the offset to onSubmit and waits to be told what to show
 * next.
 */
#include "platform/services/captcha/CaptchaView.h"

#include <algorithm>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "platform/ui/layout/ConstraintMaker.h"

namespace kit {
namespace {

constexpr double margin = 16;
constexpr double titleHeight = 44;
constexpr double statusHeight = 28;
constexpr double trackHeight = 40;
constexpr double refreshHeight = 36;
constexpr double fadeSeconds = 0.2;

constexpr Color accent{0.16, 0.47, 0.96, 1};
constexpr Color trackColor{0.93, 0.94, 0.96, 1};
constexpr Color trailColor{0.82, 0.89, 1, 1};
constexpr Color plainText{0.45, 0.47, 0.5, 1};
constexpr Color errorText{0.85, 0.2, 0.2, 1};
constexpr Color successText{0.13, 0.6, 0.3, 1};

// The slider's thumb: follows the finger from the first move, with no drag threshold.
class SliderThumb : public View {
public:
    static std::shared_ptr<SliderThumb> create(std::function<void()> began, std::function<void(double)> moved,
                                               std::function<void()> released)
    {
        std::shared_ptr<SliderThumb> thumb(new SliderThumb);
        thumb->initWithFrame({});
        thumb->began_ = std::move(began);
        thumb->moved_ = std::move(moved);
        thumb->released_ = std::move(released);
        return thumb;
    }

    void touchesBegan(const Touch& touch) override
    {
        // Measured in the window because the thumb moves under the finger, so a position in its
        // own coordinates would shift with it. Moves report the whole distance since this point,
        // not steps, so no error adds up.
        startX_ = touch.locationInWindow.x;
        began_();
    }
    void touchesMoved(const Touch& touch) override { moved_(touch.locationInWindow.x - startX_); }
    void touchesEnded(const Touch& touch) override
    {
        // The final position is applied before the release, so the offset submitted is the one
        // where the finger left.
        moved_(touch.locationInWindow.x - startX_);
        released_();
    }
    // A cancelled touch puts the piece back where the drag began and submits nothing.
    void touchesCancelled(const Touch&) override { moved_(0); }

private:
    SliderThumb() = default;

    double startX_ = 0;
    std::function<void()> began_;
    std::function<void(double)> moved_;
    std::function<void()> released_;
};

std::shared_ptr<Label> makeLabel(const std::string& text, double size, Color color, TextAlignment alignment)
{
    auto label = Label::create();
    label->setText(text);
    label->setFont(Font::systemFont(size));
    label->setTextColor(color);
    label->setTextAlignment(alignment);
    // Labels take no touches, so the arrow on the thumb does not catch the drag meant for the
    // thumb.
    label->setUserInteractionEnabled(false);
    return label;
}

std::shared_ptr<Button> makeButton(const std::string& title, double size, Color color)
{
    auto button = Button::create();
    button->setTitle(title, ControlStateNormal);
    button->setTitleColor(color, ControlStateNormal);
    button->setTitleColor(color.withAlpha(0.5), ControlStateHighlighted);
    button->titleLabel()->setFont(Font::systemFont(size));
    return button;
}

}  // namespace

CaptchaTexts CaptchaTexts::forLanguage(long language)
{
    // Both lists fill the struct by position, so their order must match its fields. The load
    // failure text quotes the refresh button's title, the last entry; change the two together.
    if (language == 0)
        return {"请完成安全验证", "向右拖动滑块，把拼图移到缺口处", "加载中…", "验证中…", "拼图位置不对，请再试一次",
                "验证通过", "加载失败，请点“换一张”重试", "验证失败，请重试", "换一张"};
    return {"Security check", "Slide the piece into the gap", "Loading…", "Checking…", "Not quite, try again",
            "Passed", "Could not load the puzzle; tap Refresh", "The check failed; try again", "Refresh"};
}

std::shared_ptr<CaptchaView> CaptchaView::create(CaptchaTexts texts)
{
    std::shared_ptr<CaptchaView> view(new CaptchaView);
    view->initWithFrame({});
    view->texts_ = std::move(texts);
    // Runs after the texts are set, because it reads them, and outside the constructor, because it
    // calls shared_from_this, which needs an owning shared_ptr.
    view->build();
    return view;
}

void CaptchaView::build()
{
    setBackgroundColor(Color::black(0.45));
    card_ = View::create();
    card_->setBackgroundColor(Color::white());
    card_->layer().cornerRadius = 12;
    card_->setClipsToBounds(true);
    addSubview(card_);

    title_ = makeLabel(texts_.title, 17, Color::black(0.85), TextAlignment::left);
    close_ = makeButton("×", 26, plainText);
    picture_ = ImageView::create();
    picture_->setBackgroundColor(trackColor);
    piece_ = ImageView::create();
    status_ = makeLabel("", 14, plainText, TextAlignment::left);
    track_ = View::create();
    track_->setBackgroundColor(trackColor);
    track_->layer().cornerRadius = trackHeight / 2;
    trail_ = View::create();
    trail_->setBackgroundColor(trailColor);
    trail_->layer().cornerRadius = trackHeight / 2;
    trail_->setUserInteractionEnabled(false);
    hint_ = makeLabel(texts_.hint, 13, plainText, TextAlignment::center);
    // The view owns the thumb and buttons, and they own these callbacks; a strong pointer here
    // would form a cycle and keep the view alive for good.
    std::weak_ptr<CaptchaView> weak = std::static_pointer_cast<CaptchaView>(shared_from_this());
    thumb_ = SliderThumb::create(
        [weak] {
            // A drag continues from where the piece stands, which arrow keys may have moved: from
            // an offset of 40, a drag of 30 points gives 70.
            if (auto self = weak.lock())
                self->dragStartOffset_ = self->offset_;
        },
        [weak](double dx) {
            if (auto self = weak.lock(); self && self->acceptsMoves_)
                self->setPieceOffset(self->dragStartOffset_ + dx);
        },
        [weak] {
            if (auto self = weak.lock(); self && self->acceptsMoves_)
                self->submit();
        });
    thumb_->setBackgroundColor(accent);
    thumb_->layer().cornerRadius = trackHeight / 2;
    auto arrow = makeLabel("→", 20, Color::white(), TextAlignment::center);
    thumb_->addSubview(arrow);
    arrow->makeConstraints([](ConstraintMaker& make) { make.edges().equalToSuperview(); });
    refresh_ = makeButton(texts_.refresh, 15, accent);

    // Later parts lie over earlier ones: the piece over the picture, then the trail, hint and
    // thumb over the track.
    for (const auto& part : std::initializer_list<std::shared_ptr<View>>{title_, close_, picture_, piece_, status_, track_,
                                                                         trail_, hint_, thumb_, refresh_})
        card_->addSubview(part);
    close_->addAction([weak](Control&) {
        if (auto self = weak.lock(); self && self->onClose)
            self->onClose();
    }, ControlEvent::touchUpInside);
    refresh_->addAction([weak](Control&) {
        if (auto self = weak.lock(); self && self->onRefresh)
            self->onRefresh();
    }, ControlEvent::touchUpInside);
}

void CaptchaView::presentIn(const std::shared_ptr<View>& window, bool animated)
{
    setFrame(window->bounds());
    window->addSubview(shared_from_this());
    makeConstraints([](ConstraintMaker& make) { make.edges().equalToSuperview(); });
    // Must follow addSubview, since the view has no window before it.
    if (auto root = this->window())
        root->takeKeys(shared_from_this());
    if (animated) {
        setAlpha(0);
        View::animate(fadeSeconds, [this] { setAlpha(1); });
    }
}

void CaptchaView::dismiss(bool animated)
{
    setUserInteractionEnabled(false);
    acceptsMoves_ = false;
    if (!animated) {
        removeFromSuperview();
        return;
    }
    // Both blocks hold the view, so it lives until the fade ends even if its owner lets go at
    // once.
    auto self = shared_from_this();
    View::animate(fadeSeconds, [self] { self->setAlpha(0); }, [self](bool) { self->removeFromSuperview(); });
}

void CaptchaView::showWaiting(const std::string& message, Tone tone)
{
    acceptsMoves_ = false;
    piece_->setHidden(true);
    // Also brings the thumb and trail back to the start. The previous picture stays up with its
    // piece hidden.
    setPieceOffset(0);
    showMessage(message, tone);
}

void CaptchaView::showPuzzle(ImagePtr picture, ImagePtr piece, const Size& size, double pieceY)
{
    puzzleSize_ = size;
    pieceY_ = pieceY;
    // The piece is scaled by the same factor as the picture, so it fits the gap: a picture 520
    // wide shown at 260 gives 0.5, and a piece of 88 becomes 44. Sizes are read before the images
    // are moved away below. A missing image or a zero width leaves the former piece size and
    // avoids a division by zero.
    if (piece && picture && picture->size().width > 0) {
        const double scale = size.width / picture->size().width;
        pieceSize_ = {piece->size().width * scale, piece->size().height * scale};
    }
    picture_->setImage(std::move(picture));
    piece_->setImage(std::move(piece));
    piece_->setHidden(false);
    offset_ = 0;
    acceptsMoves_ = true;
    setNeedsLayout();
}

void CaptchaView::showMessage(const std::string& message, Tone tone)
{
    message_ = message;
    status_->setText(message);
    status_->setTextColor(tone == Tone::error ? errorText : tone == Tone::success ? successText : plainText);
}

void CaptchaView::shakePiece()
{
    // Left and right, a little less each time, then back in place.
    static constexpr double swings[] = {-8, 8, -6, 6, -3, 0};
    struct Swing {
        static void from(std::shared_ptr<ImageView> piece, size_t index)
        {
            if (index == std::size(swings))
                return;
            // Each completion starts the next swing, and the last one, 0, leaves the piece
            // unshifted. The first block captures locals by reference, so it has to run before
            // animate returns; the completion runs later and holds copies. Only the transform
            // changes, never offset_.
            View::animate(0.05, [&] { piece->setTransform(Transform::translation(swings[index], 0)); },
                          [piece, index](bool) { from(piece, index + 1); });
        }
    };
    Swing::from(piece_, 0);
}

void CaptchaView::setPieceOffset(double offset)
{
    offset_ = std::clamp(offset, 0.0, largestOffset());
    setNeedsLayout();
}

double CaptchaView::largestOffset() const
{
    // Never below zero, which std::clamp needs for its upper bound. A puzzle 260 wide with a piece
    // of 44 allows 216, so a drag to 300 stops there.
    return std::max(0.0, puzzleSize_.width - pieceSize_.width);
}

void CaptchaView::submit()
{
    // Closed before the callback, so one puzzle is not submitted twice and a puzzle shown from
    // within the callback stays open for moves.
    acceptsMoves_ = false;
    if (onSubmit)
        onSubmit(offset_);
}

void CaptchaView::layoutSubviews()
{
    View::layoutSubviews();
    const double width = puzzleSize_.width + 2 * margin;
    const double pictureTop = titleHeight;
    const double statusTop = pictureTop + puzzleSize_.height + 4;
    const double trackTop = statusTop + statusHeight;
    const double refreshTop = trackTop + trackHeight + 4;
    const double height = refreshTop + refreshHeight + 8;
    // The rows stack downwards and the card is centred. A 260×160 puzzle gives a status row at
    // 208, a track at 236, a refresh button at 280 and a card of 292×324.
    card_->setFrame({(bounds().width() - width) / 2, (bounds().height() - height) / 2, width, height});

    title_->setFrame({margin, 0, width - 2 * margin - 40, titleHeight});
    close_->setFrame({width - 48, 2, 44, titleHeight - 4});
    picture_->setFrame({margin, pictureTop, puzzleSize_.width, puzzleSize_.height});
    piece_->setFrame({margin + offset_, pictureTop + pieceY_, pieceSize_.width, pieceSize_.height});
    status_->setFrame({margin, statusTop, puzzleSize_.width, statusHeight});
    track_->setFrame({margin, trackTop, puzzleSize_.width, trackHeight});
    hint_->setFrame({margin + pieceSize_.width, trackTop, puzzleSize_.width - pieceSize_.width, trackHeight});
    hint_->setHidden(offset_ > 0);
    trail_->setFrame({margin, trackTop, offset_ + pieceSize_.width, trackHeight});
    // As wide as the piece and at the same x, so the thumb stays right below it and reaches the
    // track's end just as the piece reaches the picture's edge.
    thumb_->setFrame({margin + offset_, trackTop, pieceSize_.width, trackHeight});
    refresh_->setFrame({margin - 8, refreshTop, 80, refreshHeight});
}

bool CaptchaView::keyPressed(const KeyPress& press)
{
    switch (press.key) {
    case Key::left:
    case Key::right:
        // One point a press, ten with Shift, within the same limits as a drag.
        if (acceptsMoves_)
            setPieceOffset(offset_ + (press.key == Key::left ? -1 : 1) * (press.shift ? 10 : 1));
        break;
    case Key::enter:
    case Key::space:
        if (acceptsMoves_)
            submit();
        break;
    // Works while a puzzle loads or is checked too, unlike the moves above.
    case Key::escape:
        if (onClose)
            onClose();
        break;
    default: break;
    }
    // While the widget is up, no key reaches what lies beneath it.
    return true;
}

}  // namespace kit
