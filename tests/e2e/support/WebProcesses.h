#pragma once

#include <sys/types.h>

#include <vector>

namespace kit::testing {

// The WebKit web content processes this test program started (they run inside WebKit's sandbox, so
// they are grandchildren), read from /proc.
std::vector<pid_t> webContentProcesses();

// The process and every live process it started, directly or not.
std::vector<pid_t> processTree(pid_t root);

}  // namespace kit::testing
