#include <gtest/gtest.h>

#include <thread>

#include "common/NotificationNames.h"
#include "pages/AppInvokeModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/ManualMainLoop.h"
#include "platform/testing/RecordingWebEngine.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/web/UserGesture.h"
#include "tests/unit/support/LogLines.h"
#include "tests/unit/support/RecordingOpener.h"
#include "tests/unit/support/TestApp.h"

namespace {

class AppInvokeModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop = kit::testing::ManualMainLoop::install();
        engine = kit::testing::RecordingWebEngine::install();
        window = TestApp::freshWindow();
        window->setRootViewController(kit::ViewController::create());
        kit::Application::shared().setURLOpener(opener);
        kit::AlertController::shownAlerts().set([this](const kit::AlertController& alert) {
            std::vector<std::string> buttons;
            for (const auto& action : alert.actions())
                buttons.push_back(action->title().value_or(""));
            alerts.push_back({alert.title().value_or(""), alert.message().value_or(""), buttons});
        });
        observer = kit::NotificationCenter::defaultCenter().addObserver(
            nativeCallReactNotification, nullptr, [this](const kit::Notification& posted) { events.push_back(posted.userInfo); });
        kit::ScriptWebView::setContextHook(model);
    }
    void TearDown() override
    {
        model->setRncView(nullptr);
        kit::ScriptWebView::setContextHook(nullptr);
        kit::NotificationCenter::defaultCenter().removeObserver(observer);
        kit::AlertController::shownAlerts().set({});
        kit::Application::shared().setURLOpener(nullptr);
        kit::WebEngine::install(nullptr);
        kit::testing::ManualMainLoop::uninstall();
    }

    // A component page with messaging on and a new document, as the engine reports it.
    std::shared_ptr<kit::ScriptWebView> componentWithNewDocument(std::vector<std::string>& messages)
    {
        auto view = kit::ScriptWebView::create(false);
        view->setMessagingEnabled(true);
        view->setOnMessage([&messages](kit::Value event) { messages.push_back(event["data"]); });
        engine->contents.back()->client()->scriptContextCreated(std::make_shared<kit::ScriptContext>(1, "http://h.test/"));
        return view;
    }

    struct Alert {
        std::string title, message;
        std::vector<std::string> buttons;
        bool operator==(const Alert&) const = default;
    };

    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    std::shared_ptr<kit::testing::RecordingWebEngine> engine;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>(std::set<std::string>{"itms-apps"});
    std::shared_ptr<AppInvokeModel> model = AppInvokeModel::getInstance();
    kit::NotificationCenter::ObserverToken observer = 0;
    std::vector<kit::Value> events;
    std::vector<Alert> alerts;
};

}  // namespace

TEST_F(AppInvokeModelTest, OneInstanceEvenWhenThreadsAskAtOnce)
{
    std::vector<std::shared_ptr<AppInvokeModel>> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = AppInvokeModel::getInstance(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& instance : seen)
        EXPECT_EQ(instance, model);
}

TEST_F(AppInvokeModelTest, PagesFindTheMethodsOfTheExportAndAnswersThatNeedNoMainQueue)
{
    const auto objects = model->pageObjects("Bridge");
    ASSERT_EQ(objects.objects.size(), 1u);
    EXPECT_EQ(objects.objects[0].globalName, "Bridge");
    std::vector<std::string> names;
    for (const auto& method : objects.objects[0].methods) {
        names.push_back(method.name);
        if (method.name == "getDeviceType") {
            EXPECT_EQ(method.answer, kit::Value("ios"));
        } else if (method.name == "getMemberToken") {
            EXPECT_EQ(method.answer, kit::Value(""));
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"getDeviceType", "getMemberToken", "popToUp", "resetToLogin", "resetToAccount",
                                               "popToHome", "pushToService", "weakUpThirdApp", "postMessage"}));
    EXPECT_FALSE(objects.logExceptions);
    EXPECT_FALSE(objects.consoleLogProperty);
    EXPECT_EQ(model->getMemberToken(), "");
}

TEST_F(AppInvokeModelTest, PageEventsArePostedOnTheMainQueueForTheScriptLayer)
{
    kit::testing::LogLines log;
    auto view = kit::ScriptWebView::create(false);
    for (const char* method : {"popToUp", "resetToLogin", "resetToAccount", "popToHome", "pushToService", "nope"})
        model->pageObjectCalled(view, method, kit::Value::array());
    const auto lines = log.take();
    EXPECT_TRUE(events.empty()) << "not before the main queue runs";
    loop->runUntilIdle();
    std::vector<kit::Value> expected;
    for (const char* name : {"popToUp", "resetToLogin", "resetToAccount", "popToHome", "pushToService"})
        expected.push_back({{"method", "nativeEvent"}, {"messageId", name}});
    EXPECT_EQ(events, expected);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{"resetToLogin", "resetToAccount", "popToHome", "pushToService"}));
}

TEST_F(AppInvokeModelTest, WeakUpThirdAppOpensTheRewrittenAddressOrShowsTheAlert)
{
    const std::pair<kit::Value, bool> cases[] = {
        {"itmss://itunes.apple.com/app/id1", true}, {"weixin://pay", false}, {42, false}, {"not an address", false}};
    for (const auto& [argument, opens] : cases) {
        SCOPED_TRACE(argument.dump());
        opener->opened.clear();
        alerts.clear();
        {
            // The member's own tap: nothing is asked first.
            const kit::UserGestureScope tap(true);
            model->weakUpThirdApp(argument);
        }
        loop->runUntilIdle();
        EXPECT_EQ(opener->opened,
                  opens ? std::vector<std::string>{"itms-apps://itunes.apple.com/app/id1"} : std::vector<std::string>{});
        const std::vector<Alert> expected = {{"提示", "无法跳转", {"确定"}}};
        EXPECT_EQ(alerts, opens ? std::vector<Alert>{} : expected);
        if (auto shown = window->rootViewController()->presentedViewController())
            shown->dismissViewController(false);
        loop->runUntilIdle();
    }
}

TEST_F(AppInvokeModelTest, MessagesGoToTheComponentWhosePageGotANewDocumentLast)
{
    std::vector<std::string> older, newer;
    auto first = componentWithNewDocument(older);
    auto second = componentWithNewDocument(newer);
    EXPECT_EQ(model->rncView(), second);

    model->postMessage("from the older page");
    model->postMessage(7);
    loop->runUntilIdle();
    EXPECT_TRUE(first->message().empty());
    EXPECT_EQ(second->message(), "7");
    ASSERT_EQ(engine->contents.back()->requests.size(), 2u);
    EXPECT_EQ(engine->contents.back()->requests[0].url.absoluteString(),
              "talvenor-webview-message://ReactNativeWebView?from%20the%20older%20page");
}
