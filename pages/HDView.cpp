/*
 * Runs setupUI after construction, with the frame set, so overrides are reached and can use it.
 */
#include "pages/HDView.h"

std::shared_ptr<HDView> HDView::create(const kit::Rect& frame)
{
    std::shared_ptr<HDView> view(new HDView);
    view->initWithFrame(frame);
    return view;
}

void HDView::initWithFrame(const kit::Rect& frame)
{
    kit::View::initWithFrame(frame);
    setupUI();
}
