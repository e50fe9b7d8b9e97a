#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace kit {

// A method of a native object that page scripts call. Either it answers in the page at once (a value
// known when the object is handed to the page, so the call never waits for this process), or it returns
// at once and its arguments reach the web view's delegate later on the main thread.
struct ScriptExportedMethod {
    std::string name;
    std::optional<Value> answer;
    // Written to the app's log each time the method is called.
    std::optional<std::string> logLine;
    // The answer is a secret of one site: only documents of this address's site (its scheme and
    // registrable domain) get it; any other document gets an empty text, and the log says so once.
    std::optional<std::string> answeredOnlyToSiteOf = std::nullopt;
};

// An object page scripts find as a global of every new main-frame document; only its methods are callable.
struct ScriptExportedObject {
    std::string globalName;
    std::vector<ScriptExportedMethod> methods;
};

// What a legacy web view binds into each new main-frame document of its pages.
struct ScriptPageObjects {
    std::vector<ScriptExportedObject> objects;
    // Uncaught exceptions of page scripts are logged as "exception：" and the exception.
    bool logExceptions = false;
    // The global property named "console.log" (one name holding a dot) logs each of its arguments on a
    // line of its own; the page's own console is left alone.
    bool consoleLogProperty = false;
};

}  // namespace kit
