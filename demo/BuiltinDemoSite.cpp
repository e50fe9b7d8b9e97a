/*
 * Forwards to the shared demo site, and gives an update key only while that site runs and offers
 * an update.
 */
#include "demo/BuiltinDemoSite.h"

#include "demo/DemoSite.h"
#include "demo/DemoUpdate.h"

std::string BuiltinDemoSite::address() const
{
    return DemoSite::shared().address();
}

std::optional<std::string> BuiltinDemoSite::updatePublicKey() const
{
    auto& site = DemoSite::shared();
    if (!site.isRunning() || !site.update().isOffered())
        return std::nullopt;
    return site.update().publicKey();
}
