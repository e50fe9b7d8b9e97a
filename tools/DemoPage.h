#pragma once

#include <memory>
#include <string>

#include "pages/BaseViewController.h"
#include "pages/GlobalButton.h"
#include "pages/GlobalButtonDelegate.h"

// A stand-in game page for pictures and tours: a titled base page with a floating button over it,
// placed as the game containers place theirs. Home pops the page; refresh shows a toast.
class DemoPage : public BaseViewController, public GlobalButtonDelegate {
public:
    // `lottery` picks the lottery button instead of the game button.
    static std::shared_ptr<DemoPage> create(std::string title, bool lottery);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void goBackHome() override;
    void reload() override;

    const std::shared_ptr<GlobalButton>& floatingButton() const { return floatingButton_; }

private:
    DemoPage(std::string title, bool lottery) : demoTitle_(std::move(title)), lottery_(lottery) {}

    std::string demoTitle_;
    bool lottery_;
    std::shared_ptr<GlobalButton> floatingButton_;
};
