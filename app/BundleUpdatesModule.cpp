/*
 * Answers one script call by looking up the app delegate each time, so it holds no reference to
 * it.
 */
#include "app/BundleUpdatesModule.h"

#include "app/AppDelegate.h"
#include "app/AppDelegateAccess.h"

std::shared_ptr<BundleUpdatesModule> BundleUpdatesModule::create()
{
    return std::shared_ptr<BundleUpdatesModule>(new BundleUpdatesModule);
}

BundleUpdatesModule::BundleUpdatesModule()
{
    exportMethod({"", "bundleVersion:(ScriptResolve)resolve reject:(ScriptReject)reject", false},
                 [](const kit::ScriptCall& call) {
                     const auto app = appDelegate();
                     // Null means there is no delegate; one that has not chosen a bundle gives an
                     // empty string.
                     call.resolve(app ? kit::Value(app->runningBundleVersion()) : kit::Value());
                 });
}
