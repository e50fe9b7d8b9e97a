#pragma once

#include <string>
#include <vector>

#include "platform/foundation/InfoDictionary.h"

namespace kit {

// Info.plist's key for the hosts whose certificates are accepted without evaluation: an array of host
// names, for development servers only, and absent (none) in a shipped app. The web engine and the URL
// sessions read the same list.
inline constexpr const char* DevelopmentCertificateHostsKey = "TalvenorDevelopmentCertificateHosts";

// The hosts `info` lists under the key, lowercased, as hosts compare. Anything but an array of
// non-empty strings counts as none, with one log line for each thing left out. Any thread.
std::vector<std::string> developmentCertificateHosts(const InfoDictionary& info = InfoDictionary::main());

}  // namespace kit
