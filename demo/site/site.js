// Helpers every demo page shares: show the user agent, and post a message to the app by whichever
// route the web view offers.
'use strict';

function showUserAgent(id) {
  const element = document.getElementById(id || 'ua');
  if (element) element.textContent = navigator.userAgent;
}

// Modern web views offer window.webkit.messageHandlers; legacy ones export AppInvokeModel.
// Returns the routes that were present, so the page can say what happened.
function postToApp(name, body) {
  const routes = [];
  const handlers = window.webkit && window.webkit.messageHandlers;
  if (handlers && handlers[name]) {
    handlers[name].postMessage(body);
    routes.push('messageHandlers.' + name);
  }
  const model = window.AppInvokeModel;
  if (model && typeof model[name] === 'function') {
    // The exported page methods take no argument.
    model[name]();
    routes.push('AppInvokeModel.' + name);
  }
  return routes;
}

document.addEventListener('DOMContentLoaded', () => showUserAgent());
