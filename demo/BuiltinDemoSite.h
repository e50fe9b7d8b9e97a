#pragma once

#include "common/BuiltinSite.h"

// The demo site (`DemoSite::shared()`) as the builtin site: what `talvenor run` installs when the
// station's configuration names "builtin".
class BuiltinDemoSite : public BuiltinSite {
public:
    std::string address() const override;
    std::optional<std::string> updatePublicKey() const override;
};
