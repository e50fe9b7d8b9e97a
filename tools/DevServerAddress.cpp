#include "tools/DevServerAddress.h"

#include <gio/gio.h>

#include "platform/foundation/GRef.h"
#include "platform/foundation/URL.h"

namespace {

bool isLoopback(const std::string& host)
{
    if (host == "localhost")
        return true;
    const auto address = kit::GRef<GInetAddress>::adopt(g_inet_address_new_from_string(host.c_str()));
    return address && g_inet_address_get_is_loopback(address.get());
}

}  // namespace

kit::Result<std::string> devServerBundleURL(const std::string& server)
{
    using Answer = kit::Result<std::string>;
    const auto url = kit::URL::parse(server);
    if (!url || !url->isHTTP())
        return Answer::failure("\"" + server + "\" is not an http or https address (such as " + defaultDevServer + ")");
    if (server.find('@') != std::string::npos || url->query() || url->fragment())
        return Answer::failure("\"" + server + "\" names a server with a user, a query or a fragment; give only "
                               "its scheme, host and port");
    if (!isLoopback(url->host()))
        return Answer::failure("the dev server must be on this machine (127.0.0.1, ::1 or localhost), not \""
                               + url->host() + "\"");
    std::string base = server;
    while (base.ends_with('/'))
        base.pop_back();
    return base + "/index.bundle?platform=ios&dev=true";
}
