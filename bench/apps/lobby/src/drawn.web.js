// On the web the bare window is told through its script message handler "bench" (absent in a browser):
// the first screen with where its controls are, and each change the benchmarks wait for. A change is
// told after the frame that shows it: the next animation frame, then a task after that frame.
const handler = window.webkit?.messageHandlers?.bench;
const post = message => handler?.postMessage(JSON.stringify(message));
const afterFrame = then => requestAnimationFrame(() => setTimeout(then, 0));

// With ?stalls in the address the page keeps a heartbeat every 5 ms and an animation frame coming, and
// tells with each change the longest it went without either in the second before: how long its main
// thread stalled.
const beats = [];
const frames = [];
const keep = (times, now) => {
  times.push(now);
  while (times[0] < now - 1000) times.shift();
};
const longestGap = times => {
  const now = performance.now();
  let longest = 0;
  for (let i = 1; i < times.length; ++i) longest = Math.max(longest, times[i] - times[i - 1]);
  return Math.max(longest, times.length > 0 ? now - times[times.length - 1] : 0);
};
if (location.search.includes('stalls')) {
  setInterval(() => keep(beats, performance.now()), 5);
  const tick = now => {
    keep(frames, now);
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

function rects() {
  const found = {};
  for (const element of document.querySelectorAll('[data-testid]')) {
    const {x, y, width, height} = element.getBoundingClientRect();
    found[element.dataset.testid] = {x, y, width, height};
  }
  return found;
}

export function firstScreenDrawn() {
  afterFrame(() => post({type: 'drawn', rects: rects()}));
}

export function shown(what, value) {
  afterFrame(() => post({type: what, value, longestStall: longestGap(beats), longestFrameGap: longestGap(frames)}));
}
