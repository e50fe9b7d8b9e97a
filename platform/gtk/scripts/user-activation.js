// The check of a document's transient activation, made in the extension's own script world: whether
// the page is handling the user's own input now (a tap or key press, for a few seconds) and no earlier
// task has used that input. The calls of the task that takes it (the tap's handler) all carry it; the
// page's timers after that do not. A press the engine made (never a page's own event) brings a new one.
(() => {
  let used = false;
  for (const type of ['keydown', 'mousedown', 'touchend'])
    addEventListener(type, (event) => { if (event.isTrusted) used = false; }, true);
  return () => {
    const active = !used && !!(navigator.userActivation && navigator.userActivation.isActive);
    if (active)
      queueMicrotask(() => { used = true; });
    return active;
  };
})()
