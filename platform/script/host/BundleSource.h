#pragma once

#include <string>

#include "platform/foundation/Result.h"

namespace kit {

// Where a bundle location points and what is there. A location is a plain path or a file: address;
// nothing else is loaded.
namespace BundleSource {

Result<std::string> path(const std::string& location);
Result<std::string> read(const std::string& location);

}  // namespace BundleSource

}  // namespace kit
