/*
 * Describes the object that page scripts see and pops the hosting page on the main queue, doing
 * nothing if the page or its navigation stack has gone by then.
 */
#include "pages/BGScriptModel.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/NavigationController.h"

kit::ScriptExportedObject BGScriptModel::pageObject()
{
    return {"CallNative", {{"isWebView", kit::Value(true), std::nullopt}, {"closeGame", std::nullopt, std::nullopt}}};
}

void BGScriptModel::closeGame()
{
    kit::MainQueue::async([weakPage = controller_] {
        auto page = weakPage.lock();
        if (!page)
            return;
        if (auto navigation = page->navigationController())
            navigation->popViewController(true);
    });
}
