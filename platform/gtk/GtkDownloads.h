#pragma once

typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace kit::gtk {

// No page saves a file on its own: each download of the session is put to the member first (an alert
// naming the file and the site: save or cancel). Saved, it goes into the desktop's download folder
// under the name WebKit cleaned, made unique, never over an existing file; otherwise it is cancelled.
// One ask at a time: downloads a page starts while one is open are cancelled. One log line either way.
void askBeforeDownloading(WebKitNetworkSession* session);

}  // namespace kit::gtk
