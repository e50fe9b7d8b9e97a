#pragma once

#include <string>

#include "platform/foundation/Result.h"

// `talvenor run --dev-server [URL]`: where a development run gets its bundle from a development server
// (Metro's, as `talvenor bundle serve` starts it).

// The server when the option names none: `talvenor bundle serve`'s own default.
inline constexpr const char* defaultDevServer = "http://127.0.0.1:8081";

// The address of the development bundle on the server at `server`,
// SERVER/index.bundle?platform=ios&dev=true; or why `server` will not do: it must be an http or https
// address on this machine (127.0.0.0/8, ::1 or localhost), with no user, query or fragment, since the
// bundle it serves drives the whole app.
kit::Result<std::string> devServerBundleURL(const std::string& server);
