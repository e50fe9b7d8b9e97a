#pragma once

#include <string>

#include "platform/foundation/Result.h"

namespace kit {

// Where a bundle location points and what is there. A location is a plain path or a file: address;
// nothing else is loaded.
namespace BundleSource {

Result<std::string> path(const std::string& location);
Result<std::string> read(const std::string& location);
// Whether the bundle at `location` was made by Metro for React Native: its prelude names the bundle's
// start time or it sets up React Native's batched bridge. Reads the first few kilobytes only; false
// when it cannot be read.
bool isReactNative(const std::string& location);

}  // namespace BundleSource

}  // namespace kit
