#include "platform/ui/DeviceProfile.h"

namespace kit {

const std::vector<DeviceProfile>& DeviceProfile::all()
{
    // The notched phone keeps the notch's side and the home indicator clear in landscape as well.
    static const std::vector<DeviceProfile> profiles = {
        {"notched", {375, 812}, 3, 44, {44, 0, 34, 0}, {0, 44, 21, 44}},
        {"classic", {375, 667}, 2, 20, {}, {}},
        {"tablet", {768, 1024}, 2, 20, {}, {}},
    };
    return profiles;
}

std::optional<DeviceProfile> DeviceProfile::named(std::string_view name)
{
    for (const auto& profile : all()) {
        if (profile.name == name)
            return profile;
    }
    return std::nullopt;
}

}  // namespace kit
