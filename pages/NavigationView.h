#pragma once

#include <memory>
#include <optional>
#include <string>

#include "pages/HDView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

// A page's own navigation bar: a background image under the whole bar (status-bar area included)
// and, below the status bar, a 44-point row holding the title and the side views. Its parts are made
// on first read. Main thread only.
class NavigationView : public HDView {
public:
    static std::shared_ptr<NavigationView> create(const kit::Rect& frame);

    void setupUI() override;
    virtual void setBackgroundImage(const kit::ImagePtr& image);
    // Each side view keeps the size its frame has at the time of the call.
    virtual void setTitleView(const std::shared_ptr<kit::View>& view);
    virtual void setLeftView(const std::shared_ptr<kit::View>& view);
    virtual void setRightView(const std::shared_ptr<kit::View>& view);

    virtual std::shared_ptr<kit::ImageView> bgImgView();
    virtual std::shared_ptr<kit::View> navigationBarView();
    std::shared_ptr<kit::Label> titleLabel();
    // Reading an absent title stores and gives the empty text.
    virtual std::string title();
    virtual void setTitle(std::string title);

protected:
    NavigationView() = default;

private:
    std::shared_ptr<kit::ImageView> _bgImgView;
    std::shared_ptr<kit::View> _navigationBarView;
    std::shared_ptr<kit::Label> _titleLabel;
    std::optional<std::string> _title;
};
