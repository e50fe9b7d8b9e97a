#pragma once

namespace kit::gtk {

// The native objects a view's pages get, sent by the UI process to the page's web process, which binds
// them into every new main-frame document. Its parameters: log exceptions, bind "console.log", then per
// object its global name and per method its name, whether it answers in the page, the answer as JSON,
// the line to log on each call (empty for none) and the only site the answer is given to (empty for
// every site; see Site.h).
inline constexpr const char* PageObjectsMessage = "talvenor.page-objects";
inline constexpr const char* PageObjectsFormat = "(bba(sa(sbsss)))";

// Whether the request of each main-frame document carries its own address as "Referer" from now on.
inline constexpr const char* NavigationRefererMessage = "talvenor.navigation-referer";
inline constexpr const char* NavigationRefererFormat = "(b)";

// A page's state: its objects, if any, and the "Referer" setting. A web process the page moves to (a
// cross-site navigation, a retry after a crash) must have it before the page's first script there, and
// WebKit lets no message reach a page before its navigation commits. So each main-frame document starts
// with a script of the view's that hands the state to the extension (WebKit gives a view's user scripts
// to every process the view runs in): the script calls PageStateFunction, which the extension puts into
// each document and which takes the state only from a caller that knows this run's secret. Page
// scripts never see the secret; the function is gone before they run.
inline constexpr const char* PageStateFormat = "(m(bba(sa(sbsss)))b)";
inline constexpr const char* PageStateFunction = "__talvenorPageState";
// What each web process starts with (its extension's initialisation data): the secret, and every page's
// state by page id, so a page made again after a crash has its "Referer" setting for its first request.
inline constexpr const char* ProcessStartFormat = "(sa{t(m(bba(sa(sbsss)))b)})";

// A bound method that works on the main queue was called: the context's serial, the object's global
// name, the method, its arguments as a JSON array, and whether the user's own input was being handled
// (the page's transient activation, read where page scripts cannot change it).
inline constexpr const char* PageObjectCalledMessage = "talvenor.page-object-called";
inline constexpr const char* PageObjectCalledFormat = "(tsssb)";

// Lines the page's process logged for the app (bound calls' log lines, "console.log", exceptions), sent
// in batches so a bound call does not wait for the log: each line with how many times in a row it came,
// then how many lines were dropped for coming faster than a page may log.
inline constexpr const char* PageLogMessage = "talvenor.page-log";
inline constexpr const char* PageLogFormat = "(a(su)t)";

}  // namespace kit::gtk
