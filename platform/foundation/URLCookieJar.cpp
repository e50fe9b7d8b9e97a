/*
 * Keeps cookies in a libcurl share handle, so that separate transfers use one store. The
 * constructor installs the locks and turns on cookie sharing, attach ties a transfer's handle to
 * the store, and value reads it through a short-lived handle. Without a share handle, attach does
 * nothing and value finds nothing.
 */
#include "platform/foundation/URLCookieJar.h"

#include <curl/curl.h>

#include <array>
#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/foundation/Unique.h"

namespace kit {

struct URLCookieJar::Share {
    Unique<CURLSH, curl_share_cleanup> handle{curl_share_init()};
    // libcurl asks for one lock per kind of data it shares.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* context)
    {
        static_cast<Share*>(context)->locks.at(data).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* context)
    {
        static_cast<Share*>(context)->locks.at(data).unlock();
    }
};

URLCookieJar::URLCookieJar()
    : share_(std::make_unique<Share>())
{
    CURLSH* handle = share_->handle.get();
    if (!handle) {
        log::error("URLSession: libcurl could not make a cookie jar; cookies are not kept");
        return;
    }
    curl_share_setopt(handle, CURLSHOPT_LOCKFUNC, &Share::lock);
    curl_share_setopt(handle, CURLSHOPT_UNLOCKFUNC, &Share::unlock);
    // The callbacks get this pointer back as their context, so the Share needs a fixed address,
    // which its heap allocation gives it.
    curl_share_setopt(handle, CURLSHOPT_USERDATA, share_.get());
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

URLCookieJar::~URLCookieJar() = default;

// The argument must be a curl easy handle. It has to be cleaned up or detached before the jar
// goes, as libcurl does not free a share still in use.
void URLCookieJar::attach(void* easy)
{
    if (!share_->handle)
        return;
    curl_easy_setopt(easy, CURLOPT_SHARE, share_->handle.get());
    // An empty file name turns the cookie engine on without reading any file.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
}

std::optional<std::string> URLCookieJar::value(std::string_view name) const
{
    Unique<CURL, curl_easy_cleanup> reader(curl_easy_init());
    if (!reader || !share_->handle)
        return std::nullopt;
    curl_easy_setopt(reader.get(), CURLOPT_SHARE, share_->handle.get());
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(reader.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK)
        return std::nullopt;
    // The list belongs to the caller and is null when there are no cookies, in which case the loop
    // does not run.
    const Unique<curl_slist, curl_slist_free_all> lines(list);
    // Netscape cookie-file lines: domain, subdomains, path, secure, expiry, name, value (tab-separated).
    std::optional<std::string> found;
    for (const curl_slist* line = list; line; line = line->next) {
        std::string_view fields(line->data);
        // Drops the five fields before the name, leaving "id", a tab and "42" for a cookie id of
        // value 42. A line with too few tabs ends up empty and is passed over.
        for (int skip = 0; skip < 5 && !fields.empty(); ++skip) {
            const auto tab = fields.find('\t');
            fields = tab == std::string_view::npos ? std::string_view{} : fields.substr(tab + 1);
        }
        const auto tab = fields.find('\t');
        // The search goes on after a match, so when several cookies share the name the last one
        // listed is returned.
        if (tab != std::string_view::npos && fields.substr(0, tab) == name)
            found = std::string(fields.substr(tab + 1));
    }
    return found;
}

}  // namespace kit
