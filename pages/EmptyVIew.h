#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pages/EmptyTipType.h"
#include "pages/EmptyViewDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

// The placeholder a page shows over its content when there is nothing to show: a picture 58 points
// above the middle, a main text, a second text (hidden until tipArray is written) and, for a network
// error or a closed payment channel, a button that reaches the delegate. Made only from a tip type
// and a frame. Main thread only.
class EmptyVIew : public kit::View {
public:
    static std::shared_ptr<EmptyVIew> create(EmptyTipType type, const kit::Rect& frame);

    std::shared_ptr<EmptyViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<EmptyViewDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<kit::ImageView>& tipPictureView() const { return tipPictureView_; }
    const std::shared_ptr<kit::Label>& tipStringLabel() const { return tipStringLabel_; }
    const std::shared_ptr<kit::Label>& tipSubStringLabel() const { return tipSubStringLabel_; }
    const std::shared_ptr<kit::Button>& tipButton() const { return tipButton_; }
    const std::optional<std::vector<std::string>>& tipArray() const { return tipArray_; }
    // The first element becomes the main text, the last the second text, which is shown.
    void setTipArray(std::vector<std::string> tips);

    virtual void setupTip(EmptyTipType type);
    virtual void tipButtonClickWithSender(const std::shared_ptr<kit::Button>& sender);

protected:
    EmptyVIew() = default;

private:
    std::weak_ptr<EmptyViewDelegate> delegate_;
    std::shared_ptr<kit::ImageView> tipPictureView_ = kit::ImageView::create();
    std::shared_ptr<kit::Label> tipStringLabel_ = kit::Label::create();
    std::shared_ptr<kit::Label> tipSubStringLabel_ = kit::Label::create();
    std::shared_ptr<kit::Button> tipButton_ = kit::Button::create();
    std::optional<std::vector<std::string>> tipArray_;
};
