// Wraps the message handlers' postMessage, in every frame before the page's scripts run, to let through
// at most perSecond messages a second and none longer than largest. What the wrapper uses is taken
// before the page can replace it. names: the app's handlers; the first one the frame has shows the
// prototype they share.
(names, perSecond, largest) => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const name = handlers && names.find((each) => handlers[each]);
  if (!name) return;
  const prototype = Object.getPrototypeOf(handlers[name]);
  const post = prototype.postMessage, apply = Reflect.apply, stringify = JSON.stringify;
  const now = performance.now.bind(performance);
  let start = -1e9, used = 0;
  Object.defineProperty(prototype, 'postMessage', { writable: false, enumerable: false, configurable: false,
    value: function postMessage(body) {
      const time = now();
      if (time - start >= 1000) { start = time; used = 0; }
      if (used >= perSecond) return;
      let size;
      try { size = typeof body === 'string' ? body.length : (stringify(body) || '').length; } catch (e) { return; }
      if (size > largest) return;
      ++used;
      return apply(post, this, [body]);
    } });
}
