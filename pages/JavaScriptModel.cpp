#include "pages/JavaScriptModel.h"

#include "bridge/NativeCallReact.h"
#include "pages/GamePageSupport.h"
#include "pages/HDWebController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

std::string JavaScriptModel::getDeviceType()
{
    kit::log::info("_______________ios");
    return "ios";
}

std::string JavaScriptModel::getMemberToken()
{
    auto page = std::dynamic_pointer_cast<HDWebController>(controller());
    const auto model = page ? page->gameModel() : nullptr;
    const std::string token = model ? model->memberToken.value_or("") : "";
    // The token opens the member's account: the log shows only its ends.
    kit::log::info("memberToken--{}", kit::log::masked(token));
    return token;
}

void JavaScriptModel::popToUp()
{
    kit::log::info("技术返回上一层");
    kit::MainQueue::async([page = controller_] { gamepage::leavePage(page); });
}

void JavaScriptModel::resetToLogin()
{
    kit::log::info("登录页面--");
    popToHome();
    NativeCallReact::shareInstace()->callReactNativeShowAccountView();
}

void JavaScriptModel::popToHome()
{
    kit::MainQueue::async([page = controller_] {
        kit::log::info("返回首页");
        gamepage::leavePage(page);
    });
}

void JavaScriptModel::pushToService()
{
    kit::MainQueue::async([] {});
}

void JavaScriptModel::weakUpThirdApp(const kit::Value& address)
{
    kit::MainQueue::async([page = controller_, address] {
        if (gamepage::openInAnotherApp(address))
            return;
        if (auto shown = std::dynamic_pointer_cast<BaseViewController>(page.lock()))
            shown->showToastNow("无法启动APP");
    });
}
