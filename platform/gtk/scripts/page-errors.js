// Hands log() the exceptions a page's own scripts leave uncaught: they reach the window's "error" event,
// not the script context's handler.
(log) => { window.addEventListener('error', (event) => log(String(event.error || event.message))); }
