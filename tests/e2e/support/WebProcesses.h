#pragma once

#include <sys/types.h>

#include <vector>

namespace kit::testing {

// The WebKit web content processes this test program started (they run inside WebKit's sandbox, so
// they are grandchildren), read from /proc.
std::vector<pid_t> webContentProcesses();

// Whether a web process has finished starting: it has loaded our web process extension. Killing one
// before that aborts the test program inside WebKit, which is still reading the new process's id.
bool hasLoadedOurExtension(pid_t webProcess);

// The process and every live process it started, directly or not.
std::vector<pid_t> processTree(pid_t root);

}  // namespace kit::testing
