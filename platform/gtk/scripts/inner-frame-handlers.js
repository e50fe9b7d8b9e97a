// Puts stand-ins for the app's message handlers into an inner frame, before any of its scripts run:
// the app answers only the page's own document. A stand-in only calls report(name).
(report) => {
  const namespace = window.webkit;
  if (!namespace) return;
  const handler = (name) => Object.freeze({ __proto__: null, postMessage: () => report(name) });
  const handlers = new Proxy(Object.freeze({}), { get: (target, name) => typeof name === 'string' ? handler(name) : undefined });
  const stand = { value: handlers, configurable: false, writable: false };
  for (let object = Object.getPrototypeOf(namespace); object && object !== Object.prototype; object = Object.getPrototypeOf(object))
    if (Object.getOwnPropertyDescriptor(object, 'messageHandlers')) Object.defineProperty(object, 'messageHandlers', stand);
  Object.defineProperty(namespace, 'messageHandlers', stand);
}
