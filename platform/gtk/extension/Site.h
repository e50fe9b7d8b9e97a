#pragma once

#include <glib.h>
#include <libsoup/soup.h>

#include <string>

namespace kit::gtk {

// The site of an address: its scheme and registrable domain ("https://example.co.uk" for
// "https://games.example.co.uk:8443/play"), by the public suffix list; the whole host where the list
// gives no registrable domain (an IP address, "localhost"). Empty for an address without a host. The
// port plays no part: two origins of one site differ in port or subdomain only.
inline std::string siteOf(const char* address)
{
    if (!address)
        return {};
    GUri* uri = g_uri_parse(address, G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return {};
    std::string site;
    const char* host = g_uri_get_host(uri);
    if (host && *host) {
        char* lowered = g_ascii_strdown(host, -1);
        const char* domain = soup_tld_get_base_domain(lowered, nullptr);
        char* scheme = g_ascii_strdown(g_uri_get_scheme(uri), -1);
        site = std::string(scheme) + "://" + (domain ? domain : lowered);
        g_free(scheme);
        g_free(lowered);
    }
    g_uri_unref(uri);
    return site;
}

}  // namespace kit::gtk
