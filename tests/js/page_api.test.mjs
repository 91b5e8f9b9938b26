// The shell's page API (src/shell/gtk/page_api.js) in a context of its own,
// with the webview's message handler played by the test: what each helper
// posts, how answers come back, and that the bridge key stays in the script.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const SCRIPT_PATH = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../src/shell/gtk/page_api.js');
const KEY = 'a1'.repeat(32);

// The shell's side: every posted body, answered by `answer(cmd, args)`,
// which returns {ok} or {err}.
function loadApi(answer = (cmd) => ({ err: `Command ${cmd} not found` })) {
  const text = fs.readFileSync(SCRIPT_PATH, 'utf8');
  if (!text.includes('__ZORVI_BRIDGE_KEY__')) throw new Error(`no key marker in ${SCRIPT_PATH}`);
  const bodies = [];
  const channel = {
    postMessage(body) {
      bodies.push(body);
      const message = JSON.parse(body);
      return Promise.resolve(JSON.stringify(answer(message.cmd, message.args)));
    },
  };
  const win = { webkit: { messageHandlers: { zorviShell: channel } }, console };
  win.window = win;
  const context = vm.createContext(win);
  vm.runInContext(text.replace('__ZORVI_BRIDGE_KEY__', JSON.stringify(KEY)), context, { filename: 'page_api.js' });
  const page = (source) => vm.runInContext(source, context);
  return { api: page('window.__ZORVI_SHELL__'), bodies, page, messages: () => bodies.map((b) => JSON.parse(b)) };
}

// Values made in the page's context, with this context's prototypes.
const plain = (value) => JSON.parse(JSON.stringify(value));
const camel = (name) => name.replace(/_([a-z])/g, (_, c) => c.toUpperCase());

// The granted commands of each plugin that has page helpers, each helper named
// for its command; `args` lists the arguments a command takes, in order.
const PLUGINS = {
  window: {
    commands: ['activity_name', 'available_monitors', 'current_monitor', 'cursor_position', 'get_all_windows',
      'inner_position', 'inner_size', 'internal_toggle_maximize', 'is_always_on_top', 'is_closable',
      'is_decorated', 'is_enabled', 'is_focused', 'is_fullscreen', 'is_maximizable', 'is_maximized',
      'is_minimizable', 'is_minimized', 'is_resizable', 'is_visible', 'monitor_from_point', 'outer_position',
      'outer_size', 'primary_monitor', 'scale_factor', 'scene_identifier', 'theme', 'title'],
    args: { monitor_from_point: ['x', 'y'] },
  },
  webview: {
    commands: ['get_all_webviews', 'internal_toggle_devtools', 'webview_position', 'webview_size'],
    args: {},
  },
  menu: {
    commands: ['append', 'create_default', 'get', 'insert', 'is_checked', 'is_enabled', 'items', 'new', 'popup',
      'prepend', 'remove', 'remove_at', 'set_accelerator', 'set_as_app_menu', 'set_as_help_menu_for_nsapp',
      'set_as_window_menu', 'set_as_windows_menu_for_nsapp', 'set_checked', 'set_enabled', 'set_icon',
      'set_text', 'text'],
    args: {
      append: ['rid', 'kind', 'items'], get: ['rid', 'kind', 'id'], insert: ['rid', 'kind', 'items', 'position'],
      is_checked: ['rid', 'kind'], is_enabled: ['rid', 'kind'], items: ['rid', 'kind'], new: ['kind', 'options'],
      popup: ['rid', 'kind', 'window', 'at'], prepend: ['rid', 'kind', 'items'], remove: ['rid', 'kind', 'item'],
      remove_at: ['rid', 'kind', 'position'], set_accelerator: ['rid', 'kind', 'accelerator'],
      set_as_app_menu: ['rid'], set_as_help_menu_for_nsapp: ['rid'], set_as_window_menu: ['rid', 'window'],
      set_as_windows_menu_for_nsapp: ['rid'], set_checked: ['rid', 'kind', 'checked'],
      set_enabled: ['rid', 'kind', 'enabled'], set_icon: ['rid', 'kind', 'icon'], set_text: ['rid', 'kind', 'text'],
      text: ['rid', 'kind'],
    },
  },
  tray: {
    commands: ['get_by_id', 'new', 'remove_by_id', 'set_icon', 'set_icon_as_template', 'set_icon_with_as_template',
      'set_menu', 'set_show_menu_on_left_click', 'set_temp_dir_path', 'set_title', 'set_tooltip', 'set_visible'],
    args: {
      get_by_id: ['id'], new: ['options'], remove_by_id: ['id'], set_icon: ['rid', 'icon'],
      set_icon_as_template: ['rid', 'asTemplate'], set_icon_with_as_template: ['rid', 'icon', 'asTemplate'],
      set_menu: ['rid', 'menu'], set_show_menu_on_left_click: ['rid', 'onLeft'], set_temp_dir_path: ['rid', 'path'],
      set_title: ['rid', 'title'], set_tooltip: ['rid', 'tooltip'], set_visible: ['rid', 'visible'],
    },
  },
  image: {
    commands: ['from_bytes', 'from_path', 'new', 'rgba', 'size'],
    args: { from_bytes: ['bytes'], from_path: ['path'], new: ['rgba', 'width', 'height'], rgba: ['rid'], size: ['rid'] },
  },
  path: {
    commands: ['basename', 'dirname', 'extname', 'is_absolute', 'join', 'normalize', 'resolve', 'resolve_directory'],
    args: {
      basename: ['path', 'ext'], dirname: ['path'], extname: ['path'], is_absolute: ['path'],
      normalize: ['path'], resolve_directory: ['directory', 'path'],
      // every parameter, as one list
      join: ['...paths'], resolve: ['...paths'],
    },
  },
};

// A distinct value for every position, of several JSON kinds.
const sample = (i) => [`text-${i}`, 40 + i, { nested: [i, true] }, i % 2 === 0, [i, `x${i}`]][i % 5];

test('every helper posts its own command with its arguments by name', async () => {
  const { api, messages } = loadApi((cmd, args) => ({ ok: { cmd, args } }));
  for (const [plugin, { commands, args }] of Object.entries(PLUGINS)) {
    assert.deepEqual(Object.keys(api[plugin]).sort(), commands.map(camel).sort(), `helpers of ${plugin}`);
    for (const command of commands) {
      const names = args[command] || [];
      let values = names.map((_, i) => sample(i));
      let expected = Object.fromEntries(names.map((n, i) => [n, values[i]]));
      if (names[0]?.startsWith('...')) {
        values = [sample(0), sample(1), sample(2)];
        expected = { [names[0].slice(3)]: values };
      }
      const cmd = `plugin:${plugin}|${command}`;
      const answer = plain(await api[plugin][camel(command)](...values));
      assert.deepEqual(answer, { cmd, args: expected }, `${plugin}.${camel(command)} answer`);
      assert.deepEqual(messages().at(-1), { key: KEY, cmd, args: expected }, `${plugin}.${camel(command)} message`);
    }
  }
});

test('arguments left out are not sent; path lists take every parameter', async () => {
  const { api, messages } = loadApi(() => ({ ok: null }));
  const cases = [
    [() => api.path.basename('/a/b.txt'), 'plugin:path|basename', { path: '/a/b.txt' }],
    [() => api.path.resolveDirectory('AppData'), 'plugin:path|resolve_directory', { directory: 'AppData' }],
    [() => api.path.join('a', 'b', 'c'), 'plugin:path|join', { paths: ['a', 'b', 'c'] }],
    [() => api.path.resolve(), 'plugin:path|resolve', { paths: [] }],
    [() => api.window.monitorFromPoint(10), 'plugin:window|monitor_from_point', { x: 10 }],
    [() => api.window.title('ignored', 'extra'), 'plugin:window|title', {}],
    [() => api.image.new([1, 2, 3, 4], 1, 1), 'plugin:image|new', { rgba: [1, 2, 3, 4], width: 1, height: 1 }],
  ];
  for (const [run, cmd, args] of cases) {
    await run();
    assert.deepEqual(messages().at(-1), { key: KEY, cmd, args }, cmd);
  }
});

test('a helper rejects with the shell\'s text, as a plain string', async () => {
  const { api } = loadApi((cmd) => cmd.startsWith('plugin:tray|') ? { err: 'plugin tray not found' }
    : { err: `${cmd} is not supported` });
  await assert.rejects(api.menu.new('Menu', {}), (e) => e === 'plugin:menu|new is not supported');
  await assert.rejects(api.image.size(3), (e) => e === 'plugin:image|size is not supported');
  await assert.rejects(api.tray.getById('t'), (e) => e === 'plugin tray not found');
});

test('the global and every member are frozen and cannot be replaced', () => {
  const { page } = loadApi();
  const members = ['core', 'event', 'window', 'webview', 'menu', 'tray', 'image', 'path'];
  for (const m of members) {
    assert.equal(page(`Object.isFrozen(window.__ZORVI_SHELL__.${m})`), true, m);
  }
  assert.equal(page('Object.isFrozen(window.__ZORVI_SHELL__)'), true);
  page(`window.__ZORVI_SHELL__ = null;
        try { window.__ZORVI_SHELL__.path.join = () => 'fake'; } catch (e) {}
        try { delete window.__ZORVI_SHELL__.window; } catch (e) {}`);
  assert.equal(page('typeof window.__ZORVI_SHELL__.path.join("a").catch(() => {}).then'), 'function');
  assert.equal(page('typeof window.__ZORVI_SHELL__.window.title'), 'function');
});

// Everything a page can reach from the values it is handed, the key searched
// for in each.
function holdsKey(value, seen = new Set()) {
  if (typeof value === 'string') return value.includes(KEY);
  if (value === null || (typeof value !== 'object' && typeof value !== 'function') || seen.has(value)) return false;
  seen.add(value);
  for (const name of Reflect.ownKeys(value)) {
    const d = Reflect.getOwnPropertyDescriptor(value, name);
    if (d && 'value' in d && holdsKey(d.value, seen)) return true;
  }
  return false;
}

test('built-ins a page replaces after load never see the key', async () => {
  const { api, page, messages } = loadApi((cmd) => ({ ok: cmd }));
  page(`
    window.__seen = [];
    const record = (...values) => { window.__seen.push(values); };
    const realStringify = JSON.stringify, realParse = JSON.parse, RealPromise = Promise;
    JSON.stringify = function (...a) { record(this, ...a); return realStringify.apply(JSON, a); };
    JSON.parse = function (...a) { record(this, ...a); return realParse.apply(JSON, a); };
    window.Promise = function (...a) { record(...a); return new RealPromise(...a); };
    Promise.resolve = RealPromise.resolve.bind(RealPromise);
    Promise.reject = RealPromise.reject.bind(RealPromise);
    Object.prototype.toJSON = function (k) { record(this, k); return this; };
    Array.prototype.toJSON = function (k) { record(this, k); return Array.from(this); };
    const then = RealPromise.prototype.then;
    RealPromise.prototype.then = function (...a) { record(this, ...a); return then.apply(this, a); };
    for (const name of ['slice', 'replace', 'concat', 'toString']) {
      const real = String.prototype[name];
      String.prototype[name] = function (...a) { record(String(this), ...a); return real.apply(this, a); };
    }
    const realApply = Reflect.apply, bind = Function.prototype.bind;
    Function.prototype.call = function (self, ...a) { record(self, ...a); return realApply(this, self, a); };
    Function.prototype.bind = function (...a) { record(...a); return realApply(bind, this, a); };
    Object.defineProperty(Object.prototype, 'key', { set(v) { record(v); }, get() { return undefined; },
                                                     configurable: true });
    Object.defineProperty(Object.prototype, 'args', { set(v) { record(this, v); }, configurable: true });
  `);
  const answers = [
    await api.core.invoke('zorvi_app_ready', { note: 'x' }),
    await api.core.invoke('tts_available'),
    await api.window.title(),
    await api.path.join('a', 'b'),
    await api.menu.setText(1, 'MenuItem', 'hello'),
    await api.event.emit('e', { p: 1 }),
  ];
  assert.deepEqual(answers, ['zorvi_app_ready', 'tts_available', 'plugin:window|title', 'plugin:path|join',
    'plugin:menu|set_text', 'plugin:event|emit']);
  for (const m of messages()) assert.equal(m.key, KEY);
  const seen = page('window.__seen');
  assert.ok(seen.length > 0, 'the replaced built-ins were called');
  assert.equal(seen.some((values) => holdsKey(values)), false, 'a replaced built-in was handed the key');
});
