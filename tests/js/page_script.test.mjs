// The page script's message protocols and the launcher guard's bounce limit,
// with the shell's invoke and the page's downloads played by the test.
import test from 'node:test';
import assert from 'node:assert/strict';

import vm from 'node:vm';

import { loadPage, memoryStorage, PANEL_URL, recordingShell, scriptText, settle } from './page.mjs';

function fakeWindow() {
  const got = [];
  return { got, postMessage: (message, targetOrigin) => got.push({ message: structuredClone(message), targetOrigin }) };
}

// ---------------------------------------------------------------- speech

test('pings get a pong only from trusted origins', async () => {
  const origins = [
    ['https://app.zorvi.ir', true],  // the page's own
    ['https://zorvi.ir', true],
    ['https://a.b.zorvi.ir:8443', true],
    ['http://www.zorvi.ir', true],
    ['http://localhost:3000', true],
    ['https://127.0.0.1', true],
    ['https://evilzorvi.ir', false],
    ['https://zorvi.ir.evil.example', false],
    ['https://foreign.example', false],
    ['http://127.0.0.2', false],
    ['null', false],
    ['', false],
  ];
  const shell = recordingShell({ tts_available: true });
  const page = loadPage({ shell: shell.api });
  for (const [origin, trusted] of origins) {
    const asker = fakeWindow();
    page.send({ type: 'zorvi.tts.ping' }, { origin, source: asker });
    await settle();
    assert.deepEqual(asker.got, trusted ? [{ message: { type: 'zorvi.tts.pong' }, targetOrigin: origin }] : [],
      `origin ${JSON.stringify(origin)}`);
  }
  assert.deepEqual(shell.calls.map((c) => c.cmd), ['tts_available'], 'the probe runs once per page');

  // Opaque origins never count as the page's own, even on a page whose origin is opaque.
  const local = loadPage({ href: 'zorvi://localhost/index.html', shell: shell.api });
  const sandboxed = fakeWindow();
  local.send({ type: 'zorvi.tts.ping' }, { origin: 'null', source: sandboxed });
  await settle();
  assert.deepEqual(sandboxed.got, []);
});

test('no pong when speech is unavailable or the probe fails', async () => {
  for (const answers of [{ tts_available: false }, { tts_available: null }, {}]) {
    const shell = recordingShell(answers);
    const page = loadPage({ shell: shell.api });
    const asker = fakeWindow();
    page.send({ type: 'zorvi.tts.ping' }, { source: asker });
    page.send({ type: 'zorvi.tts.speak', text: 'hello' });
    await settle();
    assert.deepEqual(asker.got, [], JSON.stringify(answers));
    assert.deepEqual(shell.calls.map((c) => c.cmd), ['tts_available']);
  }
  // Without the shell's interface there is nobody to ask.
  const bare = loadPage();
  const asker = fakeWindow();
  bare.send({ type: 'zorvi.tts.ping' }, { source: asker });
  await settle();
  assert.deepEqual(asker.got, []);
});

test('speak messages are cleaned before tts_speak', async () => {
  const long = 'a'.repeat(399) + '  ' + 'b'.repeat(99);
  const cases = [
    [{ text: 'salam' }, { text: 'salam', lang: 'fa-IR', rate: 1 }],
    [{ text: '  hi  ', lang: 'en-US', rate: 2 }, { text: 'hi', lang: 'en-US', rate: 2 }],
    [{ text: 'x', lang: '', rate: 0.5 }, { text: 'x', lang: '', rate: 0.5 }],
    [{ text: 'x', lang: 7, rate: 0 }, { text: 'x', lang: 'fa-IR', rate: 1 }],
    [{ text: 'x', rate: 2.5 }, { text: 'x', lang: 'fa-IR', rate: 1 }],
    [{ text: 'x', rate: '1.5' }, { text: 'x', lang: 'fa-IR', rate: 1 }],
    [{ text: 'x', rate: -1 }, { text: 'x', lang: 'fa-IR', rate: 1 }],
    // Cut to 400 code units first, then trimmed.
    [{ text: long }, { text: 'a'.repeat(399), lang: 'fa-IR', rate: 1 }],
    [{ text: 'c'.repeat(500) }, { text: 'c'.repeat(400), lang: 'fa-IR', rate: 1 }],
    // A cut through a surrogate pair drops the half character.
    [{ text: 'd'.repeat(399) + '\u{1F600}tail' }, { text: 'd'.repeat(399), lang: 'fa-IR', rate: 1 }],
    [{ text: '   \n\t ' }, null],
    [{ text: 42 }, null],
    [{}, null],
  ];
  for (const [message, expected] of cases) {
    const shell = recordingShell({ tts_available: true, tts_speak: null });
    const page = loadPage({ shell: shell.api });
    page.send({ type: 'zorvi.tts.ping' });  // the probe answers first
    await settle();
    page.send({ type: 'zorvi.tts.speak', ...message });
    await settle();
    const spoken = shell.calls.filter((c) => c.cmd === 'tts_speak').map((c) => c.args);
    assert.deepEqual(spoken, expected ? [expected] : [], JSON.stringify(message).slice(0, 80));
  }
});

test('the first speak waits for the probe; speech during a pending probe is dropped', async () => {
  let answer;
  const shell = recordingShell({ tts_available: () => new Promise((r) => { answer = r; }), tts_speak: null });
  const page = loadPage({ shell: shell.api });
  page.send({ type: 'zorvi.tts.speak', text: 'first' });
  page.send({ type: 'zorvi.tts.speak', text: 'second' });
  const asker = fakeWindow();
  page.send({ type: 'zorvi.tts.ping' }, { source: asker });
  await settle();
  answer(true);
  await settle();
  assert.deepEqual(shell.calls.map((c) => [c.cmd, c.args.text]),
    [['tts_available', undefined], ['tts_speak', 'first']]);
  assert.deepEqual(asker.got, []);
});

test('stop never starts the probe and runs only when speech is available', async () => {
  const shell = recordingShell({ tts_available: true, tts_stop: null });
  const page = loadPage({ shell: shell.api });
  page.send({ type: 'zorvi.tts.stop' });
  await settle();
  assert.deepEqual(shell.calls, []);
  page.send({ type: 'zorvi.tts.ping' }, { source: fakeWindow() });
  await settle();
  page.send({ type: 'zorvi.tts.stop' });
  page.send({ type: 'zorvi.tts.other' });
  page.send({ type: 'zorvi.ttsX.stop' });
  await settle();
  assert.deepEqual(shell.calls.map((c) => c.cmd), ['tts_available', 'tts_stop']);
});

test('speech messages from untrusted origins do nothing at all', async () => {
  const shell = recordingShell({ tts_available: true, tts_speak: null });
  const page = loadPage({ shell: shell.api });
  page.send({ type: 'zorvi.tts.speak', text: 'hi' }, { origin: 'https://foreign.example' });
  await settle();
  assert.deepEqual(shell.calls, []);
});

// ---------------------------------------------------------------- launcher guard

const LAUNCHER = 'https://app.zorvi.ir/';

test('bounces are counted in session storage, at most 3 within 15 s', () => {
  const now = 1_700_000_000_000;
  const record = (n, age) => JSON.stringify({ n, t: now - age });
  const cases = [
    [undefined, { n: 1 }],
    [record(1, 1000), { n: 2 }],
    [record(2, 14_999), { n: 3 }],
    [record(3, 14_999), null],
    [record(7, 10), null],
    [record(3, 15_000), { n: 1 }],
    [JSON.stringify({ n: '2', t: now }), { n: 1 }],
    [JSON.stringify({ n: 2.9, t: now }), { n: 3 }],
    [JSON.stringify({ n: 2 }), { n: 1 }],
  ];
  for (const [stored, expected] of cases) {
    const storage = memoryStorage(stored === undefined ? {} : { 'zorvi.scope.bounce': stored });
    const page = loadPage({ href: LAUNCHER, panelUrl: PANEL_URL, storage, now: () => now });
    assert.deepEqual(page.replaced, expected ? [PANEL_URL] : [], String(stored));
    const after = storage.items.get('zorvi.scope.bounce');
    if (expected) assert.deepEqual(JSON.parse(after), { n: expected.n, t: now });
    else assert.equal(after, stored);
  }
});

test('without session storage the count travels in "zvb", at most 2', () => {
  const cases = [
    [LAUNCHER, `${PANEL_URL}&zvb=1`],
    [`${LAUNCHER}?zvb=1`, `${PANEL_URL}&zvb=2`],
    [`${LAUNCHER}?a=1&zvb=0`, `${PANEL_URL}&zvb=1`],
    [`${LAUNCHER}?zvb=2`, null],
    [`${LAUNCHER}?x=1&zvb=17`, null],
    [`${LAUNCHER}?xzvb=5`, `${PANEL_URL}&zvb=1`],
    [`${LAUNCHER}?zvb=&zvb=1`, `${PANEL_URL}&zvb=2`],
  ];
  for (const [href, expected] of cases) {
    const page = loadPage({ href, panelUrl: PANEL_URL, storage: memoryStorage({}, true) });
    assert.deepEqual(page.replaced, expected ? [expected] : [], href);
  }
  // A stored text that is not JSON falls back the same way.
  const garbled = memoryStorage({ 'zorvi.scope.bounce': '{oops' });
  assert.deepEqual(loadPage({ href: LAUNCHER, panelUrl: PANEL_URL, storage: garbled }).replaced,
    [`${PANEL_URL}&zvb=1`]);
  // The start address's own "zvb" is replaced, not repeated.
  const start = 'https://app.zorvi.ir/app/wendle?zvb=5&a=b';
  assert.deepEqual(loadPage({ href: LAUNCHER, panelUrl: start, storage: memoryStorage({}, true) }).replaced,
    ['https://app.zorvi.ir/app/wendle?zvb=1&a=b']);
});

test('the guard acts only in the top frame and only with a start address', () => {
  assert.deepEqual(loadPage({ href: LAUNCHER, panelUrl: PANEL_URL, top: false }).replaced, []);
  // Only a text is a start address, not an object that converts to one.
  for (const panelUrl of [undefined, '', 42, null, new String(PANEL_URL), { toString: () => PANEL_URL }]) {
    assert.deepEqual(loadPage({ href: LAUNCHER, panelUrl }).replaced, [], String(panelUrl));
  }
  assert.deepEqual(loadPage({ href: LAUNCHER, referrer: '', panelUrl: PANEL_URL }).replaced, [PANEL_URL]);
  assert.deepEqual(
    loadPage({ href: 'https://app.zorvi.ir/app/other', referrer: LAUNCHER, panelUrl: PANEL_URL }).replaced,
    [PANEL_URL]);
  // The script run a second time in the same page neither bounces nor counts again.
  const storage = memoryStorage();
  const twice = loadPage({ href: LAUNCHER, panelUrl: PANEL_URL, storage });
  vm.runInContext(scriptText(), twice.context);
  assert.deepEqual(twice.replaced, [PANEL_URL]);
  assert.equal(JSON.parse(storage.items.get('zorvi.scope.bounce')).n, 1);
});

// ---------------------------------------------------------------- catalogue bridge

const CATALOGUE = 'https://app.zorvi.ir/app/tirvak-desktop';
const MiB = 1024 * 1024;

function replies(page) {
  return page.posted.filter((p) => p.message && p.message.zorviTirvakReply === 1).map((p) => {
    assert.equal(p.targetOrigin, 'https://app.zorvi.ir');
    const { zorviTirvakReply, ...rest } = p.message;
    return rest;
  });
}

function bytes(n, seed = 7) {
  const b = new Uint8Array(n);
  for (let i = 0; i < n; i++) b[i] = (i * 31 + seed) & 0xff;
  return b;
}

// A download server: serves `body` in `pieces`-byte reads, moving the page's
// clock on by `stepMs` per read; aborts like a browser when the signal fires.
function downloads({ body = bytes(0), status = 200, headers, piece = 64 * 1024, stepMs = 0, clock, onRead } = {}) {
  const requests = [];
  const fetch = async (url, init) => {
    requests.push({ url, credentials: init.credentials, hasSignal: !!init.signal });
    let at = 0;
    let ctl;
    const stream = new ReadableStream({
      start(c) { ctl = c; },
      async pull(c) {
        if (onRead) await onRead(at);
        if (clock) clock.t += stepMs;
        if (at >= body.length) return c.close();
        c.enqueue(body.slice(at, at + piece));
        at += piece;
      },
    }, { highWaterMark: 0 });  // a read reaches the server only when the page asks
    if (init.signal) {
      init.signal.addEventListener('abort', () => ctl.error(new DOMException('The operation was aborted.', 'AbortError')));
    }
    const h = headers === undefined ? { 'Content-Length': String(body.length) } : headers;
    return new Response(status === 204 ? null : stream, { status, headers: h });
  };
  return { fetch, requests };
}

function catalogueShell(extra = {}) {
  const chunks = [];
  const shell = recordingShell({
    zorvi_tirvak_begin: '/tmp/zorvi-tirvak',
    zorvi_tirvak_chunk: (args) => {
      chunks.push(Buffer.from(args.data, 'base64'));
      return chunks.reduce((n, c) => n + c.length, 0);
    },
    zorvi_tirvak_install: { exit: 0, path: '/home/u/Applications/Game.AppImage' },
    zorvi_tirvak_cancel: null,
    ...extra,
  });
  return { ...shell, chunks };
}

async function until(cond, what) {
  for (let i = 0; i < 500; i++) {
    if (cond()) return;
    await new Promise((r) => setTimeout(r, 5));
  }
  assert.fail(`timed out waiting for ${what}`);
}

const finished = (page) => replies(page).some((r) => r.op === 'state' &&
  ['installed', 'failed', 'cancelled'].includes(r.state));

test('the bridge says hello on catalogue pages only and ignores other windows', async () => {
  const shell = catalogueShell();
  assert.deepEqual(replies(loadPage({ href: CATALOGUE, shell: shell.api })), [{ op: 'hello', ok: true }]);
  assert.deepEqual(replies(loadPage({ href: `${CATALOGUE}/games?x=1`, internals: { invoke: shell.invoke } })),
    [{ op: 'hello', ok: true }]);
  for (const href of ['https://app.zorvi.ir/app/tirvak-desktopx', 'https://app.zorvi.ir/app/wendle']) {
    assert.deepEqual(replies(loadPage({ href, shell: shell.api })), [], href);
  }
  assert.deepEqual(replies(loadPage({ href: CATALOGUE })), [], 'no shell interface at all');

  const page = loadPage({ href: CATALOGUE, shell: shell.api });
  page.send({ zorviTirvak: 1, op: 'hello' }, { source: fakeWindow() });
  page.send({ zorviTirvak: '1', op: 'hello' });
  page.send({ zorviTirvak: 1, op: 'reboot' });
  page.send({ zorviTirvak: 1, op: 'hello' });
  await settle();
  assert.deepEqual(replies(page), [{ op: 'hello', ok: true }, { op: 'hello', ok: true }]);
});

test('installed lists what the command answers, [] otherwise; launch reports failures', async () => {
  const apps = [{ id: 'g1', path: '/home/u/Applications/G1.AppImage' }];
  for (const [answers, expected] of [[{ zorvi_tirvak_installed: apps }, apps],
    [{ zorvi_tirvak_installed: null }, []], [{}, []]]) {
    const shell = recordingShell(answers);
    const page = loadPage({ href: CATALOGUE, shell: shell.api });
    page.send({ zorviTirvak: 1, op: 'installed', id: 9 });
    await settle();
    assert.deepEqual(replies(page).slice(1), [{ op: 'installed', id: 9, apps: expected }]);
    assert.deepEqual(shell.calls, [{ cmd: 'zorvi_tirvak_installed', args: {} }]);
  }

  const shell = recordingShell({ zorvi_tirvak_launch: (args) => (args.path === 'ok' ? null : Promise.reject('no such app')) });
  const page = loadPage({ href: CATALOGUE, shell: shell.api });
  page.send({ zorviTirvak: 1, op: 'launch', id: 'a', path: 'ok' });
  page.send({ zorviTirvak: 1, op: 'launch', id: 'b' });
  await settle();
  assert.deepEqual(replies(page).slice(1), [{ op: 'launched', id: 'a' }, { op: 'launched', id: 'b', error: 'no such app' }]);
  assert.deepEqual(shell.calls.map((c) => c.args), [{ path: 'ok' }, { path: '' }]);
});

test('install addresses must be https on the platform domain without a port', async () => {
  const cases = [
    ['http://dl.zorvi.ir/g.exe', false],
    ['https://dl.zorvi.ir:8443/g.exe', false],
    ['https://evilzorvi.ir/g.exe', false],
    ['https://zorvi.ir.evil.example/g.exe', false],
    ['https://user@dl.zorvi.ir/g.exe', false],
    ['https://foreign.example/?u=https://dl.zorvi.ir/', false],
    ['ftp://dl.zorvi.ir/g.exe', false],
    ['https://dl.zorvi.ir/g.exe', true],
    ['HTTPS://A.B-C.ZORVI.IR:443/g.exe', true],
    ['https://zorvi.ir/g.exe', true],
    ['files/g.exe', true],  // resolved against the catalogue page
  ];
  for (const [url, ok] of cases) {
    const shell = catalogueShell();
    const server = downloads({ body: bytes(10) });
    const page = loadPage({ href: CATALOGUE, shell: shell.api, fetch: server.fetch });
    page.send({ zorviTirvak: 1, op: 'install', key: 'k', url });
    await until(() => finished(page), url);
    const states = replies(page).filter((r) => r.op === 'state');
    if (ok) {
      assert.equal(states.at(-1).state, 'installed', url);
      assert.equal(server.requests.length, 1);
    } else {
      assert.deepEqual(states, [{ op: 'state', key: 'k', state: 'failed', reason: 'not a Zorvi address' }], url);
      assert.deepEqual(server.requests, [], url);
      assert.deepEqual(shell.calls, [], url);
    }
  }
});

for (const nativeBase64 of [false, true]) {
  test(`a 5 MiB download reaches the program in chunks of at least 2 MiB (${nativeBase64 ? 'toBase64' : 'btoa slices'})`, async () => {
    const clock = { t: 1_700_000_000_000 };
    const body = bytes(5 * MiB);
    const shell = catalogueShell();
    const server = downloads({ body, piece: 256 * 1024, stepMs: 150, clock });
    // Node has no Uint8Array.prototype.toBase64 yet; the webview does.
    const before = nativeBase64
      ? "Uint8Array.prototype.toBase64 = function () { globalThis.__native = (globalThis.__native || 0) + 1;" +
        " let s = ''; for (const b of this) s += String.fromCharCode(b); return btoa(s); };"
      : undefined;
    const page = loadPage({ href: CATALOGUE, shell: shell.api, fetch: server.fetch, now: () => clock.t, before });
    page.send({ zorviTirvak: 1, op: 'install', key: 'g1', url: 'https://dl.zorvi.ir/files/%D8%A8%D8%A7%D8%B2%DB%8C.AppImage?v=2',
      size: 5 * MiB, kind: 'appimage' });
    await until(() => finished(page), 'the install');

    assert.deepEqual(server.requests, [{ url: 'https://dl.zorvi.ir/files/%D8%A8%D8%A7%D8%B2%DB%8C.AppImage?v=2',
      credentials: 'include', hasSignal: true }]);
    const cmds = shell.calls.map((c) => c.cmd);
    assert.deepEqual(shell.calls[0], { cmd: 'zorvi_tirvak_begin', args: { filename: 'بازی.AppImage', total: 5 * MiB } });
    assert.deepEqual(cmds.slice(1), ['zorvi_tirvak_chunk', 'zorvi_tirvak_chunk', 'zorvi_tirvak_chunk', 'zorvi_tirvak_install']);
    assert.deepEqual(shell.calls.at(-1).args, { kind: 'appimage' });
    // 256 KiB reads fill 2 MiB exactly on the eighth: it goes at once.
    assert.deepEqual(shell.chunks.map((c) => c.length), [2 * MiB, 2 * MiB, MiB]);
    assert.ok(Buffer.concat(shell.chunks).equals(Buffer.from(body)), 'the bytes arrive unchanged');
    if (nativeBase64) assert.equal(page.context.__native, 3);

    const out = replies(page);
    const progress = out.filter((r) => r.op === 'progress');
    const last = progress.at(-1);
    assert.deepEqual(last, { op: 'progress', key: 'g1', received: 5 * MiB, total: 5 * MiB, rate: 0 });
    // 150 ms per read: a reply every fourth read (600 ms), 256 KiB each read.
    const periodic = progress.slice(0, -1);
    assert.deepEqual(periodic.map((p) => p.received), [1, 2, 3, 4, 5].map((n) => n * MiB));
    for (const p of periodic) assert.equal(p.rate, 4 * 256 * 1024 * 1000 / 600);
    assert.deepEqual(out.filter((r) => r.op === 'state').map((r) => r.state),
      ['downloading', 'verifying', 'installing', 'installed']);
    assert.deepEqual(out.at(-1), { op: 'state', key: 'g1', state: 'installed', path: '/home/u/Applications/Game.AppImage' });
  });
}

test('the catalogue size may differ from the download by 4096 bytes, not more', async () => {
  for (const [size, ok] of [[10_000 + 4096, true], [10_000 - 4096, true], [10_000 + 4097, false], [10_000 - 4097, false]]) {
    const shell = catalogueShell();
    const server = downloads({ body: bytes(10_000), headers: {} });
    const page = loadPage({ href: CATALOGUE, shell: shell.api, fetch: server.fetch });
    page.send({ zorviTirvak: 1, op: 'install', key: 's', url: 'https://dl.zorvi.ir/', size });
    await until(() => finished(page), `size ${size}`);
    const cmds = shell.calls.map((c) => c.cmd);
    assert.deepEqual(shell.calls[0].args, { filename: 's.exe', total: size });
    if (ok) {
      assert.equal(replies(page).at(-1).state, 'installed');
      assert.ok(!cmds.includes('zorvi_tirvak_cancel'));
    } else {
      assert.deepEqual(replies(page).at(-1), { op: 'state', key: 's', state: 'failed', reason: 'size differs from the catalogue' });
      assert.deepEqual(cmds.filter((c) => c === 'zorvi_tirvak_cancel').length, 1);
      assert.ok(!cmds.includes('zorvi_tirvak_install'));
    }
  }
});

test('failures end in a "failed" state with their reason and one cancel', async () => {
  const cases = [
    [{ status: 404 }, {}, 'download 404'],
    [{ status: 204 }, {}, 'download 204'],
    [{}, { zorvi_tirvak_begin: () => Promise.reject('zorvi_tirvak_begin: busy') }, 'zorvi_tirvak_begin: busy'],
    [{}, { zorvi_tirvak_chunk: () => Promise.reject('state poisoned') }, 'state poisoned'],
    [{}, { zorvi_tirvak_install: { exit: 3, path: '' } }, 'installer exit 3'],
    [{}, { zorvi_tirvak_install: null }, 'installer exit ?'],
  ];
  for (const [serverOptions, answers, reason] of cases) {
    const shell = catalogueShell(answers);
    const server = downloads({ body: bytes(1000), ...serverOptions });
    const page = loadPage({ href: CATALOGUE, shell: shell.api, fetch: server.fetch });
    page.send({ zorviTirvak: 1, op: 'install', key: 'f', url: 'https://dl.zorvi.ir/g.exe' });
    await until(() => finished(page), reason);
    assert.deepEqual(replies(page).at(-1), { op: 'state', key: 'f', state: 'failed', reason }, reason);
    const cancels = shell.calls.filter((c) => c.cmd === 'zorvi_tirvak_cancel').length;
    assert.equal(cancels, reason.startsWith('installer exit') ? 0 : 1, reason);
  }
});

test('no total from the server or the catalogue: begin gets null, the last progress the count', async () => {
  const shell = catalogueShell();
  const server = downloads({ body: bytes(3000), headers: {} });
  const page = loadPage({ href: CATALOGUE, shell: shell.api, fetch: server.fetch });
  page.send({ zorviTirvak: 1, op: 'install', key: 'n', url: 'https://dl.zorvi.ir/a/b.deb' });
  await until(() => finished(page), 'the install');
  assert.deepEqual(shell.calls[0].args, { filename: 'b.deb', total: null });
  assert.deepEqual(shell.calls.at(-1).args, { kind: null });
  assert.deepEqual(replies(page).filter((r) => r.op === 'progress').at(-1),
    { op: 'progress', key: 'n', received: 3000, total: 3000, rate: 0 });
});

for (const abortable of [true, false]) {
  test(`cancelling during the download ends "cancelled" with one zorvi_tirvak_cancel (${abortable ? 'aborted' : 'no abort controller'})`, async () => {
    let page;
    const shell = catalogueShell();
    const server = downloads({
      body: bytes(MiB), piece: 1024,
      onRead: (at) => { if (at === 10 * 1024) page.send({ zorviTirvak: 1, op: 'cancel', key: 'c' }); },
    });
    page = loadPage({ href: CATALOGUE, shell: shell.api, fetch: server.fetch, abortable });
    page.send({ zorviTirvak: 1, op: 'install', key: 'c', url: 'https://dl.zorvi.ir/g.exe' });
    page.send({ zorviTirvak: 1, op: 'cancel', key: 'other' });
    await until(() => finished(page), 'the cancel');
    const last = replies(page).at(-1);
    assert.equal(last.state, 'cancelled');
    // An aborted download ends with the webview's own wording; otherwise the bridge's.
    if (abortable) assert.equal(typeof last.reason, 'string');
    else assert.equal(last.reason, 'cancelled');
    assert.equal(server.requests[0].hasSignal, abortable);
    assert.deepEqual(shell.calls.map((c) => c.cmd), ['zorvi_tirvak_begin', 'zorvi_tirvak_cancel']);
    // The job is gone: a late cancel finds nothing and changes nothing.
    const before = replies(page).length;
    page.send({ zorviTirvak: 1, op: 'cancel', key: 'c' });
    await settle();
    assert.equal(replies(page).length, before);
    assert.equal(shell.calls.length, 2);
  });
}

test('one huge read still reaches the program in chunks of the threshold plus at most one slice', async () => {
  // What the webview hands over when the whole body arrived before the first read.
  for (const size of [7 * MiB + 12345, 2 * MiB, 2 * MiB + 1]) {
    const body = bytes(size);
    const shell = catalogueShell();
    const server = downloads({ body, piece: size });
    const page = loadPage({ href: CATALOGUE, shell: shell.api, fetch: server.fetch });
    page.send({ zorviTirvak: 1, op: 'install', key: 'h', url: 'https://dl.zorvi.ir/h.AppImage' });
    await until(() => finished(page), `${size} bytes`);
    assert.equal(replies(page).at(-1).state, 'installed', `${size} bytes`);
    const sizes = shell.chunks.map((c) => c.length);
    assert.ok(sizes.every((n) => n <= 2 * MiB + 32768), `chunk sizes ${sizes}`);
    assert.ok(sizes.slice(0, -1).every((n) => n >= 2 * MiB), `chunk sizes ${sizes}`);
    assert.ok(Buffer.concat(shell.chunks).equals(Buffer.from(body)), 'the bytes arrive unchanged');
  }
});

// The program keeps one catalogue download at a time: a begin replaces the
// one in progress, chunks go to the latest begin, the install takes it.
function oneSlotShell() {
  let slot = null;
  const installed = new Map();
  const shell = recordingShell({
    zorvi_tirvak_begin: (args) => {
      slot = { name: args.filename, total: args.total || 0, parts: [] };
      return `/tmp/zorvi-tirvak/${args.filename}`;
    },
    zorvi_tirvak_chunk: (args) => {
      if (!slot) return Promise.reject('no download in progress');
      slot.parts.push(Buffer.from(args.data, 'base64'));
      return slot.parts.reduce((n, c) => n + c.length, 0);
    },
    zorvi_tirvak_install: () => {
      const taken = slot;
      slot = null;
      if (!taken) return Promise.reject('no download in progress');
      const file = Buffer.concat(taken.parts);
      if (taken.total && taken.total !== file.length) return Promise.reject('incomplete download');
      installed.set(taken.name, file);
      return { exit: 0, path: `/home/u/Applications/${taken.name}` };
    },
    zorvi_tirvak_cancel: () => { slot = null; return null; },
  });
  return { ...shell, installed };
}

// Serves each address with its own body, in small reads that take turns.
function twoFiles(files) {
  const inner = Object.fromEntries(Object.entries(files).map(([name, body]) =>
    [name, downloads({ body, piece: 100 * 1024, onRead: () => new Promise((r) => setImmediate(r)) })]));
  const fetched = [];
  const fetch = (url, init) => {
    fetched.push(url);
    return inner[url.slice(url.lastIndexOf('/') + 1)].fetch(url, init);
  };
  return { fetch, fetched };
}

test('two installs started at once both end installed, each with its own bytes', async () => {
  const a = bytes(3 * MiB + 7, 1);
  const b = bytes(5 * MiB + 3, 2);
  const shell = oneSlotShell();
  const page = loadPage({ href: CATALOGUE, shell: shell.api, fetch: twoFiles({ 'A.AppImage': a, 'B.AppImage': b }).fetch });
  page.send({ zorviTirvak: 1, op: 'install', key: 'a', url: 'https://dl.zorvi.ir/A.AppImage' });
  page.send({ zorviTirvak: 1, op: 'install', key: 'b', url: 'https://dl.zorvi.ir/B.AppImage' });
  const ended = (key) => replies(page).some((r) => r.key === key && r.op === 'state' &&
    ['installed', 'failed', 'cancelled'].includes(r.state));
  await until(() => ended('a') && ended('b'), 'both installs');
  for (const key of ['a', 'b']) {
    assert.deepEqual(replies(page).filter((r) => r.key === key && r.op === 'state').map((r) => r.state),
      ['downloading', 'verifying', 'installing', 'installed'], key);
  }
  assert.ok(shell.installed.get('A.AppImage').equals(Buffer.from(a)));
  assert.ok(shell.installed.get('B.AppImage').equals(Buffer.from(b)));
});

test('cancelling an install that waits for another one leaves the other alone', async () => {
  const a = bytes(3 * MiB, 1);
  const shell = oneSlotShell();
  const server = twoFiles({ 'A.AppImage': a, 'B.AppImage': bytes(MiB) });
  const page = loadPage({ href: CATALOGUE, shell: shell.api, fetch: server.fetch });
  page.send({ zorviTirvak: 1, op: 'install', key: 'a', url: 'https://dl.zorvi.ir/A.AppImage' });
  page.send({ zorviTirvak: 1, op: 'install', key: 'b', url: 'https://dl.zorvi.ir/B.AppImage' });
  await until(() => shell.calls.some((c) => c.cmd === 'zorvi_tirvak_chunk'), 'the first chunk of a');
  page.send({ zorviTirvak: 1, op: 'cancel', key: 'b' });
  await until(() => replies(page).some((r) => r.key === 'b' && r.state === 'cancelled'), 'b cancelled');
  await until(() => finished(page) && replies(page).some((r) => r.key === 'a' && r.state === 'installed'), 'a installed');
  assert.ok(shell.installed.get('A.AppImage').equals(Buffer.from(a)));
  assert.ok(!shell.installed.has('B.AppImage'));
  // The waiting install ends at once, without downloading anything.
  const order = replies(page).map((r) => `${r.key} ${r.state}`);
  assert.ok(order.indexOf('b cancelled') < order.indexOf('a installing'), order.join(', '));
  assert.deepEqual(server.fetched, ['https://dl.zorvi.ir/A.AppImage']);
});
