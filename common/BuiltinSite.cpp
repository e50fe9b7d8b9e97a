/*
 * Holds the one installed site in a function-local static; a later install replaces it, and it
 * starts null.
 */
#include "common/BuiltinSite.h"

namespace {

std::shared_ptr<BuiltinSite>& site()
{
    static std::shared_ptr<BuiltinSite> installed;
    return installed;
}

}  // namespace

void BuiltinSite::install(std::shared_ptr<BuiltinSite> builtin)
{
    site() = std::move(builtin);
}

std::shared_ptr<BuiltinSite> BuiltinSite::installed()
{
    return site();
}
