#pragma once

namespace kit::gtk {

// The native objects a view's pages get, sent by the UI process to the page's web process, which binds
// them into every new main-frame document. Its parameters: log exceptions, bind "console.log", then per
// object its global name and per method its name, whether it answers in the page, the answer as JSON
// and the line to log on each call (empty for none).
inline constexpr const char* PageObjectsMessage = "talvenor.page-objects";
inline constexpr const char* PageObjectsFormat = "(bba(sa(sbss)))";

// Whether the request of each main-frame document carries its own address as "Referer" from now on.
inline constexpr const char* NavigationRefererMessage = "talvenor.navigation-referer";
inline constexpr const char* NavigationRefererFormat = "(b)";

// A bound method that works on the main queue was called: the context's serial, the object's global
// name, the method and its arguments as a JSON array.
inline constexpr const char* PageObjectCalledMessage = "talvenor.page-object-called";
inline constexpr const char* PageObjectCalledFormat = "(tsss)";

// Lines the page's process logged for the app (bound calls' log lines, "console.log", exceptions), sent
// in batches so a bound call does not wait for the log.
inline constexpr const char* PageLogMessage = "talvenor.page-log";
inline constexpr const char* PageLogFormat = "(as)";

}  // namespace kit::gtk
