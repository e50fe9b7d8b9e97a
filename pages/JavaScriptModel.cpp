/*
 * Answers and carries out what a legacy game page asks of the app through its script object.
 * pageObject describes the methods for the page, with ready answers for the device type and the
 * token; the member functions serve direct calls and build their answers from the same two
 * helpers, so both ways agree. Navigation and app launches are queued to the main queue with a
 * weak reference to the page.
 */
#include "pages/JavaScriptModel.h"

#include "common/NativeCallReact.h"
#include "pages/GamePageSupport.h"
#include "pages/HDWebController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/web/UserGesture.h"

namespace {

// The methods answered at once, in the page and here alike.
kit::ScriptExportedMethod deviceType()
{
    return {"getDeviceType", kit::Value("ios"), "_______________ios"};
}

kit::ScriptExportedMethod memberToken(const std::shared_ptr<GameModel>& model, const std::string& gameAddress = {})
{
    const std::string token = model ? model->memberToken.value_or("") : "";
    // The token opens the member's account: the log shows only its ends, and only the game's own site
    // gets it, not a site its page links to.
    return {"getMemberToken", kit::Value(token), "memberToken--" + kit::log::masked(token), gameAddress};
}

// Only for methods built with an answer, since it is read without a check; a missing log line is
// logged as empty text.
std::string answer(const kit::ScriptExportedMethod& method)
{
    kit::log::info("{}", method.logLine.value_or(""));
    return method.answer->get<std::string>();
}

}  // namespace

kit::ScriptExportedObject JavaScriptModel::pageObject(const std::shared_ptr<GameModel>& model, const std::string& gameAddress)
{
    return {"AppInvokeModel",
            {deviceType(),
             memberToken(model, gameAddress),
             {"popToUp", std::nullopt, std::nullopt},
             {"resetToLogin", std::nullopt, std::nullopt},
             {"resetToAccount", std::nullopt, std::nullopt},
             {"popToHome", std::nullopt, std::nullopt},
             {"pushToService", std::nullopt, std::nullopt},
             {"weakUpThirdApp", std::nullopt, std::nullopt}}};
}

std::string JavaScriptModel::getDeviceType()
{
    return answer(deviceType());
}

std::string JavaScriptModel::getMemberToken()
{
    // The cast gives null when the page has gone or is of another class, and the token is then
    // empty.
    auto page = std::dynamic_pointer_cast<HDWebController>(controller());
    return answer(memberToken(page ? page->gameModel() : nullptr));
}

void JavaScriptModel::popToUp()
{
    kit::log::info("技术返回上一层");
    // The block captures the weak page and not this object, so it can run after the object has
    // gone.
    kit::MainQueue::async([page = controller_] { gamepage::leavePage(page); });
}

void JavaScriptModel::resetToLogin()
{
    kit::log::info("登录页面--");
    // This only queues the leaving; the call to the script layer below does not wait for it.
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
    // The gesture is read while the page's call is still being handled; inside the queued block it
    // could already be over.
    kit::MainQueue::async([page = controller_, address, userGesture = kit::isHandlingUserGesture()] {
        gamepage::openInAnotherApp(address, userGesture, [page] {
            if (auto shown = std::dynamic_pointer_cast<BaseViewController>(page.lock()))
                shown->showToastNow("无法启动APP");
        });
    });
}
