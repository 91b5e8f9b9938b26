// Loads scripts/desktop_bridge.js into a fresh JavaScript context that stands
// in for one page: its address, referrer, frame position, session storage,
// clock, downloads and the shell's invoke function are the test's.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

export const DOMAIN = 'zorvi.ir';
export const PANEL_URL = 'https://app.zorvi.ir/app/wendle?standalone=1&sv=1.1.0.15';

const SCRIPT_PATH = process.env.ZORVI_BRIDGE_SCRIPT ||
  path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../scripts/desktop_bridge.js');

export function scriptText() {
  const text = fs.readFileSync(SCRIPT_PATH, 'utf8');
  if (!text.includes('"@ZORVI_DOMAIN@"')) throw new Error(`no domain marker in ${SCRIPT_PATH}`);
  return text.replaceAll('"@ZORVI_DOMAIN@"', JSON.stringify(DOMAIN));
}

// Session storage as a map; `broken` makes every use throw, as in WebKit
// when storage is not available.
export function memoryStorage(initial = {}, broken = false) {
  const items = new Map(Object.entries(initial));
  const fail = () => { throw new Error('SecurityError: storage is disabled'); };
  return {
    items,
    getItem: (k) => (broken ? fail() : items.has(k) ? items.get(k) : null),
    setItem: (k, v) => (broken ? fail() : void items.set(k, String(v))),
  };
}

// The shell's invoke: records every call and answers from `answers`
// (cmd -> value, or function(args, calls) returning a value or a promise).
export function recordingShell(answers = {}) {
  const calls = [];
  const invoke = (cmd, args) => {
    calls.push({ cmd, args: structuredClone(args) });
    if (!(cmd in answers)) return Promise.reject(`Command ${cmd} not found`);
    const a = answers[cmd];
    return Promise.resolve(typeof a === 'function' ? a(args, calls) : a);
  };
  return { calls, invoke, api: { core: { invoke } } };
}

export function loadPage({
  href = PANEL_URL, referrer = '', top = true, panelUrl, shell, internals,
  storage = memoryStorage(), now = () => 1_700_000_000_000, fetch, before, abortable = true,
} = {}) {
  const url = new URL(href);
  const replaced = [];
  const posted = [];
  const listeners = [];
  const clock = now;
  class FakeDate extends Date {
    static now() { return clock(); }
  }
  const win = {
    location: {
      href: url.href, origin: url.origin, pathname: url.pathname,
      replace: (to) => replaced.push(String(to)),
    },
    document: { referrer },
    sessionStorage: storage,
    addEventListener: (type, fn) => { if (type === 'message') listeners.push(fn); },
    postMessage: (message, targetOrigin) => posted.push({ message: structuredClone(message), targetOrigin }),
    URL, URLSearchParams, AbortController: abortable ? AbortController : undefined, btoa, fetch, Date: FakeDate,
    setTimeout, clearTimeout, console,
  };
  win.window = win;
  win.top = top ? win : { other: true };
  if (panelUrl !== undefined) win.__ZV_PANEL_URL = panelUrl;
  if (shell) win.__ZORVI_SHELL__ = shell;
  if (internals) win.__ZORVI_SHELL_INTERNALS__ = internals;
  const context = vm.createContext(win);
  if (before) vm.runInContext(before, context);
  vm.runInContext(scriptText(), context, { filename: 'desktop_bridge.js' });
  // Inside the context the page's window is the context's global object.
  const self = vm.runInContext('window', context);
  return {
    win, replaced, posted, context,
    // Delivers a window message the way the page's message event would.
    send(data, { origin = url.origin, source = self } = {}) {
      for (const fn of listeners) fn({ data, origin, source });
    },
  };
}

// Lets queued promise callbacks run.
export function settle(rounds = 20) {
  let p = Promise.resolve();
  for (let i = 0; i < rounds; i++) p = p.then(() => new Promise((r) => setImmediate(r)));
  return p;
}
