#include "pages/BGScriptModel.h"

#include "platform/foundation/MainQueue.h"
#include "platform/ui/NavigationController.h"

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
