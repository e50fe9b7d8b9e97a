// The script runtime's own script, evaluated before the bundle (see ScriptRuntimeSource.h).
// The native functions it is given:
//   invoke(module, method, argumentsJSON, callbackId) → a synchronous method's JSON result, or undefined
//   setTimer(id, milliseconds, repeats), clearTimer(id)
//   log(level 0–3, text), error(where, message, sourceURL, line)
//   draw(tag, descriptionJSON), failed(tag, message, sourceURL, line)
//   postToWebView(tag, key, message)
//   fetch(id, method, url, headersJSON, body) → undefined once sent, or why it cannot be sent; the
//     outcome comes back through fetched(id, failure, headJSON, body)
(function (native) {
  'use strict';
  const global = globalThis;

  // ---- Errors: what went wrong, and where ------------------------------------------------------
  function place(error) {
    try {
      if (error !== null && typeof error === 'object') {
        const name = error.name ? String(error.name) : 'Error';
        const message = error.message !== undefined ? String(error.message) : String(error);
        return [name + ': ' + message, String(error.sourceURL || ''), Number(error.line) || 0];
      }
      return [String(error), '', 0];
    } catch (e) {
      return ['(an error that cannot be printed)', '', 0];
    }
  }
  function report(where, error) {
    const [message, sourceURL, line] = place(error);
    native.error(where, message, sourceURL, line);
  }

  // ---- console ---------------------------------------------------------------------------------
  function text(value) {
    if (typeof value === 'string') return value;
    if (value instanceof Error) return place(value)[0];
    if (value !== null && typeof value === 'object') {
      try {
        const json = JSON.stringify(value);
        if (json !== undefined) return json;
      } catch (e) {}
    }
    try { return String(value); } catch (e) { return '(unprintable)'; }
  }
  const levels = { debug: 0, log: 1, info: 1, warn: 2, error: 3 };
  const console = {};
  for (const name of Object.keys(levels)) {
    const level = levels[name];
    console[name] = function (...values) { native.log(level, values.map(text).join(' ')); };
  }
  global.console = console;

  // ---- Timers ----------------------------------------------------------------------------------
  const timers = new Map();
  let nextTimer = 1;
  function schedule(kind, callback, delay, args, repeats) {
    if (typeof callback !== 'function') {
      native.log(2, kind + ' expects a function, got ' + text(callback) + '; nothing is scheduled');
      return 0;
    }
    const id = nextTimer++;
    timers.set(id, { callback, args, repeats });
    const milliseconds = Number(delay);
    native.setTimer(id, milliseconds > 0 ? milliseconds : 0, repeats);
    return id;
  }
  function clear(id) {
    if (timers.delete(id)) native.clearTimer(id);
  }
  global.setTimeout = (callback, delay, ...args) => schedule('setTimeout', callback, delay, args, false);
  global.setInterval = (callback, delay, ...args) => schedule('setInterval', callback, delay, args, true);
  global.clearTimeout = clear;
  global.clearInterval = clear;
  function fireTimer(id) {
    const timer = timers.get(id);
    if (!timer) return;
    if (!timer.repeats) timers.delete(id);
    try {
      timer.callback.apply(undefined, timer.args);
    } catch (e) {
      report('a timer', e);
    }
  }

  // ---- fetch -----------------------------------------------------------------------------------
  // fetch(url, {method, headers, body}) as browsers have it, for text bodies. Native code sends the
  // request and answers through fetched().
  const fetches = new Map();
  let nextFetch = 1;
  const token = /^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/;
  const forbiddenMethods = { CONNECT: true, TRACE: true, TRACK: true };
  function requestHeaders(headers) {
    const fields = [];
    if (headers === undefined || headers === null) return fields;
    if (typeof headers !== 'object') throw new TypeError('fetch: headers must be an object of names and values');
    const pairs = Array.isArray(headers) ? headers : Object.keys(headers).map((name) => [name, headers[name]]);
    for (const pair of pairs) {
      if (!Array.isArray(pair) || pair.length !== 2) throw new TypeError('fetch: a header must be a name and a value');
      const name = String(pair[0]);
      const value = String(pair[1]).replace(/^[ \t\r\n]+|[ \t\r\n]+$/g, '');
      if (!token.test(name)) throw new TypeError('fetch: "' + name + '" is not a valid header name');
      if (/[\0\r\n]/.test(value)) throw new TypeError('fetch: the value of header "' + name + '" is not valid');
      fields.push([name, value]);
    }
    return fields;
  }
  global.fetch = function fetch(resource, init) {
    return new Promise((resolve, reject) => {
      const options = init === undefined || init === null ? {} : init;
      const method = options.method === undefined ? 'GET' : String(options.method).toUpperCase();
      if (!token.test(method) || forbiddenMethods[method]) {
        throw new TypeError('fetch: "' + method + '" is not a method that can be sent');
      }
      const fields = requestHeaders(options.headers);
      let body;
      if (options.body !== undefined && options.body !== null) {
        if (method === 'GET' || method === 'HEAD') {
          throw new TypeError('fetch: a ' + method + ' request cannot have a body');
        }
        body = String(options.body);
        // As browsers label a text body; libcurl would call it a form.
        if (!fields.some(([name]) => name.toLowerCase() === 'content-type')) {
          fields.push(['Content-Type', 'text/plain;charset=UTF-8']);
        }
      }
      const id = nextFetch++;
      fetches.set(id, { resolve, reject });
      const refused = native.fetch(id, method, String(resource), JSON.stringify(fields), body);
      if (refused !== undefined) {
        fetches.delete(id);
        reject(new TypeError(refused));
      }
    });
  };
  function fetched(id, failure, head, body) {
    const entry = fetches.get(id);
    if (!entry) return;
    fetches.delete(id);
    if (failure !== null) {
      entry.reject(new TypeError(failure));
      return;
    }
    const { status, url, headers } = JSON.parse(head);
    const fields = new Map();
    for (const [name, value] of headers) {
      const key = name.toLowerCase();
      fields.set(key, fields.has(key) ? fields.get(key) + ', ' + value : value);
    }
    let used = false;
    const read = () => {
      if (used) return Promise.reject(new TypeError('The body of this response has already been read'));
      used = true;
      return Promise.resolve(body);
    };
    entry.resolve({
      status,
      ok: status >= 200 && status <= 299,
      statusText: '',
      url,
      headers: {
        get(name) {
          const value = fields.get(String(name).toLowerCase());
          return value === undefined ? null : value;
        },
        has(name) { return fields.has(String(name).toLowerCase()); },
      },
      get bodyUsed() { return used; },
      text: read,
      json() { return read().then((text) => JSON.parse(text)); },
    });
  }

  // ---- NativeModules ---------------------------------------------------------------------------
  const pending = new Map();
  let nextCallback = 1;
  function send(moduleIndex, methodIndex, label, args, callbackId) {
    let json;
    let failure;
    try { json = JSON.stringify(args); } catch (e) { failure = e; }
    if (json === undefined) {
      const message = label + ': the arguments cannot be sent to native code (' + place(failure)[0] + ')';
      native.log(3, message);
      if (callbackId) settle(callbackId, false, JSON.stringify({ code: 'E_ARGUMENTS', message }));
      return undefined;
    }
    return native.invoke(moduleIndex, methodIndex, json, callbackId);
  }
  function method(moduleIndex, moduleName, spec) {
    const label = moduleName + '.' + spec.name;
    const index = spec.index;
    if (spec.sync) {
      return function (...args) {
        const result = send(moduleIndex, index, label, args, 0);
        return result === undefined ? undefined : JSON.parse(result);
      };
    }
    if (spec.promise) {
      return function (...args) {
        return new Promise((resolve, reject) => {
          const id = nextCallback++;
          pending.set(id, { resolve, reject });
          send(moduleIndex, index, label, args, id);
        });
      };
    }
    return function (...args) { send(moduleIndex, index, label, args, 0); };
  }
  function settle(id, resolved, json) {
    const entry = pending.get(id);
    if (!entry) return;
    pending.delete(id);
    const payload = json === undefined ? undefined : JSON.parse(json);
    if (resolved) {
      entry.resolve(payload);
      return;
    }
    const error = new Error(payload && payload.message !== undefined ? String(payload.message) : 'The native call failed');
    if (payload && payload.code !== undefined) error.code = payload.code;
    entry.reject(error);
  }
  const NativeModules = {};
  function install(configuration) {
    JSON.parse(configuration).forEach((spec, moduleIndex) => {
      const module = {};
      for (const m of spec.methods) module[m.name] = method(moduleIndex, spec.name, m);
      NativeModules[spec.name] = module;
    });
  }
  global.NativeModules = NativeModules;

  // ---- Events ----------------------------------------------------------------------------------
  const listeners = new Map();
  class NativeEventEmitter {
    constructor(nativeModule) {
      this._module = nativeModule || null;
    }
    addListener(eventType, listener, context) {
      const name = String(eventType);
      if (typeof listener !== 'function') {
        native.log(2, 'addListener("' + name + '") expects a function, got ' + text(listener) + '; nothing is added');
        return { remove() {} };
      }
      const entry = { listener, context, emitter: this, active: true };
      let list = listeners.get(name);
      if (!list) listeners.set(name, (list = []));
      list.push(entry);
      const module = this._module;
      if (module && typeof module.addListener === 'function') module.addListener(name);
      return {
        remove() {
          if (!entry.active) return;
          entry.active = false;
          const current = listeners.get(name);
          const at = current ? current.indexOf(entry) : -1;
          if (at >= 0) current.splice(at, 1);
          if (module && typeof module.removeListeners === 'function') module.removeListeners(1);
        },
      };
    }
    removeAllListeners(eventType) {
      const name = String(eventType);
      const list = listeners.get(name);
      if (!list) return;
      const kept = [];
      let removed = 0;
      for (const entry of list) {
        if (entry.emitter === this) {
          entry.active = false;
          removed++;
        } else {
          kept.push(entry);
        }
      }
      listeners.set(name, kept);
      const module = this._module;
      if (removed && module && typeof module.removeListeners === 'function') module.removeListeners(removed);
    }
    listenerCount(eventType) {
      const list = listeners.get(String(eventType));
      return list ? list.filter((entry) => entry.emitter === this).length : 0;
    }
  }
  global.NativeEventEmitter = NativeEventEmitter;
  function emit(batch) {
    for (const event of JSON.parse(batch)) {
      const name = event[0];
      const list = listeners.get(name);
      if (!list || list.length === 0) continue;
      const hasBody = event.length > 1;
      const body = event[1];
      for (const entry of list.slice()) {
        if (!entry.active) continue;
        try {
          if (hasBody) entry.listener.call(entry.context, body);
          else entry.listener.call(entry.context);
        } catch (e) {
          report('a listener for "' + name + '"', e);
        }
      }
    }
  }

  // ---- Elements and AppRegistry ----------------------------------------------------------------
  function h(type, props, ...children) {
    return { type, props: props || {}, children };
  }
  global.h = h;
  global.View = 'View';
  global.Text = 'Text';
  global.Button = 'Button';
  global.WebView = 'WebView';

  const kinds = { View: true, Text: true, Button: true, WebView: true };
  function flatten(style) {
    if (Array.isArray(style)) return Object.assign({}, ...style.map(flatten));
    if (style !== null && typeof style === 'object') return Object.assign({}, style);
    return {};
  }
  function textOf(children) {
    if (children === null || children === undefined || typeof children === 'boolean') return '';
    if (Array.isArray(children)) return children.map(textOf).join('');
    if (typeof children === 'object') {
      return textOf(children.children !== undefined ? children.children : (children.props || {}).children);
    }
    return String(children);
  }
  // A WebView's source: {uri} or {html, baseUrl}.
  function sourceOf(source) {
    if (source === null || typeof source !== 'object') return {};
    const out = {};
    if (source.uri !== undefined) out.uri = String(source.uri);
    if (source.html !== undefined) out.html = String(source.html);
    if (source.baseUrl !== undefined) out.baseUrl = String(source.baseUrl);
    return out;
  }
  function describeWebView(props, scene, element) {
    const key = props.key !== undefined ? String(props.key) : 'WebView' + scene.webViews.size;
    element.key = key;
    element.source = sourceOf(props.source);
    element.modern = props.useWebKit === true;
    element.messagingEnabled = props.messagingEnabled === true;
    element.messaginEnableName = props.messaginEnableName !== undefined ? String(props.messaginEnableName) : '';
    scene.webViews.set(key, typeof props.onMessage === 'function' ? props.onMessage : null);
    if (typeof props.ref === 'function') {
      const tag = scene.tag;
      scene.refs.push([props.ref, {
        postMessage(message) { native.postToWebView(tag, key, String(message)); },
      }]);
    }
  }
  // A plain description of the element tree: what native code draws. Press handlers, WebView message
  // handlers and refs stay here, in the scene.
  function describe(node, scene, out) {
    if (node === null || node === undefined || typeof node === 'boolean') return;
    if (Array.isArray(node)) {
      for (const child of node) describe(child, scene, out);
      return;
    }
    if (typeof node === 'string' || typeof node === 'number') {
      out.push({ type: 'Text', style: {}, text: String(node) });
      return;
    }
    if (typeof node !== 'object') {
      native.log(2, 'An element cannot be made of ' + text(node) + '; it is left out');
      return;
    }
    const props = node.props || {};
    const children = node.children !== undefined ? node.children : props.children;
    if (typeof node.type === 'function') {
      describe(node.type(Object.assign({}, props, { children })), scene, out);
      return;
    }
    const type = String(node.type);
    if (!kinds[type]) {
      native.log(2, 'Unknown element type "' + type + '" is left out (known: View, Text, Button, WebView)');
      return;
    }
    const element = { type, style: flatten(props.style) };
    if (type === 'Text') {
      element.text = textOf(children);
    } else if (type === 'Button') {
      element.title = props.title !== undefined ? String(props.title) : textOf(children);
      if (typeof props.onPress === 'function') {
        element.press = scene.handlers.length;
        scene.handlers.push(props.onPress);
      }
    } else if (type === 'WebView') {
      describeWebView(props, scene, element);
    } else {
      element.children = [];
      describe(children, scene, element.children);
    }
    if (props.testID !== undefined) element.testID = String(props.testID);
    out.push(element);
  }

  const components = new Map();
  const roots = new Map();
  function render(tag) {
    const root = roots.get(tag);
    if (!root) return;
    const provider = components.get(root.name);
    if (!provider) {
      native.failed(tag, '"' + root.name + '" has not been registered: the bundle must call AppRegistry.registerComponent("' +
        root.name + '", () => App)', '', 0);
      return;
    }
    const scene = { tag, handlers: [], webViews: new Map(), refs: [] };
    const elements = [];
    let description;
    try {
      const App = provider();
      if (typeof App !== 'function') throw new TypeError('the component registered as "' + root.name + '" is not a function');
      describe(App(root.props), scene, elements);
      description = JSON.stringify({ generation: root.generation + 1, elements });
    } catch (e) {
      const [message, sourceURL, line] = place(e);
      native.failed(tag, message, sourceURL, line);
      return;
    }
    root.generation++;
    root.handlers = scene.handlers;
    root.webViews = scene.webViews;
    native.draw(tag, description);
    for (const [ref, handle] of scene.refs) {
      try {
        ref(handle);
      } catch (e) {
        report('a WebView ref', e);
      }
    }
  }
  global.AppRegistry = {
    registerComponent(name, provider) {
      const key = String(name);
      if (typeof provider !== 'function') {
        native.log(3, 'AppRegistry.registerComponent("' + key + '") expects a function that returns the component; nothing is registered');
        return key;
      }
      components.set(key, provider);
      return key;
    },
    getAppKeys() {
      return Array.from(components.keys());
    },
    rerender() {
      for (const tag of roots.keys()) render(tag);
    },
  };
  function runApplication(tag, name, props) {
    roots.set(tag, { name, props: JSON.parse(props), generation: 0, handlers: [], webViews: new Map() });
    render(tag);
  }
  function stopApplication(tag) {
    roots.delete(tag);
  }
  function press(tag, generation, index) {
    const root = roots.get(tag);
    // A press on an older drawing finds nothing to call.
    if (!root || root.generation !== generation) return;
    const handler = root.handlers[index];
    if (!handler) return;
    try {
      handler();
    } catch (e) {
      report('a press handler', e);
    }
  }

  // A page's message: its WebView's onMessage as drawn last gets {nativeEvent: {data, url, ...}}.
  function webViewMessage(tag, key, event) {
    const root = roots.get(tag);
    const handler = root ? root.webViews.get(key) : null;
    if (!handler) return;
    try {
      handler({ nativeEvent: JSON.parse(event) });
    } catch (e) {
      report('a WebView message handler', e);
    }
  }

  return { install, emit, settle, fireTimer, fetched, runApplication, stopApplication, press, webViewMessage };
})
