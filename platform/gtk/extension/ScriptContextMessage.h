#pragma once

namespace kit::gtk {

// The user message our web-process extension sends a page's view each time the page's main frame gets
// a new script context. Shared by the extension and the UI process, which must agree on both.
inline constexpr const char* ScriptContextCreatedMessage = "talvenor.context-created";
// Its parameters: the context's serial, then the document's address.
inline constexpr const char* ScriptContextCreatedFormat = "(ts)";

}  // namespace kit::gtk
