/*
 * Reads the development hosts from an info dictionary, keeping their order and any duplicates. A
 * bad entry costs only itself, a value that is not an array costs the whole list.
 */
#include "platform/foundation/DevelopmentCertificateHosts.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/Log.h"

namespace kit {

std::vector<std::string> developmentCertificateHosts(const InfoDictionary& info)
{
    std::vector<std::string> hosts;
    // A missing key is normal and passes without a log line. A dictionary that failed to load ends
    // here too, giving no hosts.
    auto listed = info.value(DevelopmentCertificateHostsKey);
    if (!listed)
        return hosts;
    if (!listed.value().is_array()) {
        log::warn("{}'s {} should be an array of host names; no development hosts are allowed", info.file().string(),
                  DevelopmentCertificateHostsKey);
        return hosts;
    }
    for (const auto& host : listed.value()) {
        if (!host.is_string() || host.get<std::string>().empty()) {
            log::warn("{}'s {} holds {}, which is not a host name; ignored", info.file().string(),
                      DevelopmentCertificateHostsKey, toJSON(host));
            continue;
        }
        std::string name = host.get<std::string>();
        // The lambda takes unsigned char because std::tolower is undefined for the negative values
        // a plain char can hold.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        hosts.push_back(std::move(name));
    }
    return hosts;
}

}  // namespace kit
