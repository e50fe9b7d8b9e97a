/*
 * Lays out a navigation bar: a background image over the whole view and, below the status bar, a
 * row for the title and the left, right and centre views. The subviews are made and attached on
 * first use by their accessors, so the setters need no check that they exist. setupUI asks for
 * them in stacking order and constrains them.
 */
#include "pages/NavigationView.h"

#include "common/Theme.h"
#include "platform/ui/layout/ConstraintMaker.h"

std::shared_ptr<NavigationView> NavigationView::create(const kit::Rect& frame)
{
    std::shared_ptr<NavigationView> view(new NavigationView);
    view->initWithFrame(frame);
    return view;
}

void NavigationView::setupUI()
{
    HDView::setupUI();
    setBackgroundColor(kit::Color::clear());
    setClipsToBounds(true);

    // Asked for before the row, so it is added first and lies behind it.
    bgImgView()->makeConstraints([](kit::ConstraintMaker& make) { make.edges().equalToSuperview(); });
    navigationBarView()->makeConstraints([](kit::ConstraintMaker& make) {
        // The row takes what the status bar leaves: in a view 64 high with a status bar of 20, it
        // is 44 high.
        make.top().equalToSuperview().offset(statusBarHeight());
        make.left().bottom().right().equalToSuperview();
    });
    auto row = navigationBarView();
    titleLabel()->makeConstraints([&row](kit::ConstraintMaker& make) {
        make.centerX().equalTo(row->centerXAnchor());
        make.centerY().equalTo(row->centerYAnchor());
        make.width().equalTo(200);
        make.height().equalTo(40);
    });
}

std::shared_ptr<kit::ImageView> NavigationView::bgImgView()
{
    if (!_bgImgView) {
        _bgImgView = kit::ImageView::create();
        addSubview(_bgImgView);
    }
    return _bgImgView;
}

std::shared_ptr<kit::View> NavigationView::navigationBarView()
{
    if (!_navigationBarView) {
        _navigationBarView = kit::View::create();
        addSubview(_navigationBarView);
    }
    return _navigationBarView;
}

std::shared_ptr<kit::Label> NavigationView::titleLabel()
{
    if (!_titleLabel) {
        _titleLabel = kit::Label::create();
        _titleLabel->setTextColor(barTitleColor());
        _titleLabel->setTextAlignment(kit::TextAlignment::center);
        _titleLabel->setFont(lightFont18());
        // Going through the accessor makes the row first if it is not there yet.
        navigationBarView()->addSubview(_titleLabel);
    }
    return _titleLabel;
}

std::string NavigationView::title()
{
    // A title that was never set reads as empty text.
    if (!_title)
        _title = std::string();
    return *_title;
}

void NavigationView::setTitle(std::string title)
{
    // The member takes a copy because the next line moves the argument into the label.
    _title = title;
    titleLabel()->setText(std::move(title));
}

void NavigationView::setBackgroundImage(const kit::ImagePtr& image)
{
    bgImgView()->setImage(image);
}

void NavigationView::setTitleView(const std::shared_ptr<kit::View>& view)
{
    if (!view)
        return;
    // The view's current frame size becomes fixed width and height constraints, so the caller must
    // size the view first; its origin is ignored.
    const kit::Size size = view->frame().size;
    navigationBarView()->addSubview(view);
    view->makeConstraints([size](kit::ConstraintMaker& make) {
        make.centerX().equalToSuperview();
        make.centerY().equalToSuperview();
        make.width().equalTo(size.width);
        make.height().equalTo(size.height);
    });
}

void NavigationView::setLeftView(const std::shared_ptr<kit::View>& view)
{
    // Null is ignored and does not clear the left side.
    if (!view)
        return;
    view->setClipsToBounds(true);
    const kit::Size size = view->frame().size;
    navigationBarView()->addSubview(view);
    view->makeConstraints([size](kit::ConstraintMaker& make) {
        make.left().equalToSuperview().offset(10);
        make.centerY().equalToSuperview();
        make.width().equalTo(size.width);
        make.height().equalTo(size.height);
    });
}

void NavigationView::setRightView(const std::shared_ptr<kit::View>& view)
{
    if (!view)
        return;
    const kit::Size size = view->frame().size;
    navigationBarView()->addSubview(view);
    view->makeConstraints([size](kit::ConstraintMaker& make) {
        // The negative offset moves the edge inward: in a row 375 wide, the view ends at 365,
        // mirroring the left view's start at 10.
        make.right().equalToSuperview().offset(-10);
        make.centerY().equalToSuperview();
        make.width().equalTo(size.width);
        make.height().equalTo(size.height);
    });
}
