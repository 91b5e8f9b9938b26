// The desktop bridge for panel pages: speech, the launcher guard and the
// catalogue install bridge. Runs in the top frame at document start, before
// the page's own scripts. The three are independent: one failing never stops
// the others, and nothing here may break the page.
(function () {
  'use strict';

  // The program writes its build's platform domain over this marker.
  var PLATFORM_DOMAIN = String("@ZORVI_DOMAIN@").toLowerCase();

  function errorText(error) {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return String(error);
  }

  function isThenable(value) {
    return !!value && typeof value.then === 'function';
  }

  // The desktop bridge: speech messages ("zorvi.tts.*") answered with the
  // speech commands.
  function desktopBridge() {
    if (window.__ZORVI_DESKTOP_BRIDGE_INSTALLED__) return;
    window.__ZORVI_DESKTOP_BRIDGE_INSTALLED__ = true;
    window.__ZORVI_DESKTOP__ = true;

    var TEXT_LIMIT = 400;
    var DEFAULT_LANG = 'fa-IR';

    function trustedOrigin(origin) {
      // Opaque origins ("null") are never the same origin as anything.
      if (origin !== 'null' && origin === location.origin) return true;
      var host;
      try {
        host = new URL(origin).hostname.toLowerCase();
      } catch (e) {
        return false;
      }
      if (host === PLATFORM_DOMAIN) return true;
      var suffix = '.' + PLATFORM_DOMAIN;
      if (host.length > suffix.length && host.slice(-suffix.length) === suffix) return true;
      return host === 'localhost' || host === '127.0.0.1';
    }

    // The command's promise, or null when there is no shell to ask.
    function invoke(cmd, args) {
      try {
        var shell = window.__ZORVI_SHELL__;
        var core = shell && shell.core;
        if (!core || typeof core.invoke !== 'function') return null;
        var result = core.invoke(cmd, args);
        return isThenable(result) ? result : null;
      } catch (e) {
        return null;
      }
    }

    function quietly(promise) {
      if (promise) promise.then(null, function () {});
    }

    // Asked once per page; until the answer arrives, speech counts as
    // unavailable, so messages of that time are dropped.
    var probed = false;
    var available = false;
    function probe() {
      if (probed) return Promise.resolve(available);
      probed = true;
      var asked = invoke('tts_available', {});
      if (!asked) return Promise.resolve(false);
      return asked.then(function (answer) {
        available = !!answer;
        return available;
      }, function () {
        available = false;
        return false;
      });
    }

    function speechText(value) {
      if (typeof value !== 'string') return '';
      var text = value.slice(0, TEXT_LIMIT);
      // A cut through a surrogate pair would leave a half character that no
      // JSON reader on the native side accepts.
      var last = text.charCodeAt(text.length - 1);
      if (value.length > TEXT_LIMIT && last >= 0xd800 && last <= 0xdbff) text = text.slice(0, -1);
      return text.trim();
    }

    function speechRate(value) {
      return typeof value === 'number' && value > 0 && value <= 2 ? value : 1.0;
    }

    function onSpeak(data) {
      var text = speechText(data.text);
      if (!text) return;
      var lang = typeof data.lang === 'string' ? data.lang : DEFAULT_LANG;
      var rate = speechRate(data.rate);
      probe().then(function (ok) {
        if (ok) quietly(invoke('tts_speak', { text: text, lang: lang, rate: rate }));
      });
    }

    function onPing(event) {
      probe().then(function (ok) {
        if (!ok) return;
        try {
          var target = event.source || window;
          target.postMessage({ type: 'zorvi.tts.pong' }, event.origin === 'null' ? '*' : event.origin);
        } catch (e) {
          // The asking window may be gone.
        }
      });
    }

    window.addEventListener('message', function (event) {
      try {
        var data = event.data;
        if (!data || typeof data !== 'object') return;
        var type = data.type;
        if (typeof type !== 'string' || type.indexOf('zorvi.tts.') !== 0) return;
        if (!trustedOrigin(event.origin)) return;
        if (type === 'zorvi.tts.speak') onSpeak(data);
        else if (type === 'zorvi.tts.stop') {
          if (available) quietly(invoke('tts_stop', {}));
        } else if (type === 'zorvi.tts.ping') onPing(event);
      } catch (e) {
        // A malformed message changes nothing.
      }
    });
  }

  // The launcher guard: sends the window back to its own panel when it lands
  // on the platform's launcher instead.
  function launcherGuard() {
    if (window.__ZV_SCOPE_GUARD__) return;
    window.__ZV_SCOPE_GUARD__ = true;

    var KEPT_PARAMETERS = ['auth', 'next', 'redirect', 'share', 'zorvi_sso', 'signin', 'login', 'ticket'];
    var LAUNCHER_PATHS = ['', '/', '/index.html', '/index.htm', '/home'];
    var EXEMPT_PANEL = '/app/browser';
    var BOUNCE_KEY = 'zorvi.scope.bounce';
    var BOUNCE_LIMIT = 3;
    var BOUNCE_WINDOW_MS = 15000;
    var FALLBACK_PARAMETER = 'zvb';
    var FALLBACK_LIMIT = 2;

    function sameOrigin(a, b) {
      return a.protocol === b.protocol && a.hostname === b.hostname && a.port === b.port;
    }

    function isLauncherPath(path) {
      return LAUNCHER_PATHS.indexOf(path) >= 0;
    }

    // The address to go back to, or '' to leave the window alone.
    function scopeTarget(startAddress, currentAddress, referrer) {
      var start, current;
      try {
        start = new URL(startAddress);
        current = new URL(currentAddress);
      } catch (e) {
        return '';
      }
      if (!sameOrigin(start, current)) return '';
      var panel = /^\/app\/[^\/]+/.exec(start.pathname);
      if (!panel) return '';
      var ownPanel = panel[0];
      if (ownPanel === EXEMPT_PANEL) return '';
      var path = current.pathname;
      if (path === ownPanel || path.indexOf(ownPanel + '/') === 0) return '';
      for (var i = 0; i < KEPT_PARAMETERS.length; i++) {
        if (current.searchParams.has(KEPT_PARAMETERS[i])) return '';
      }
      if (isLauncherPath(path)) return start.href;
      if (referrer) {
        var from;
        try {
          from = new URL(referrer);
        } catch (e) {
          return '';
        }
        if (sameOrigin(from, start) && isLauncherPath(from.pathname)) return start.href;
      }
      return '';
    }
    window.__zvScopeTarget = scopeTarget;

    function readReferrer() {
      try {
        return String(document.referrer || '');
      } catch (e) {
        return '';
      }
    }

    // Counts bounces in session storage; throws when the storage cannot be used.
    function storedBounce(now) {
      var storage = window.sessionStorage;
      var raw = storage.getItem(BOUNCE_KEY);
      var record = raw === null ? null : JSON.parse(raw);
      var n = 0;
      if (record && typeof record.t === 'number' && now - record.t < BOUNCE_WINDOW_MS && typeof record.n === 'number') {
        n = record.n | 0;
      }
      if (n >= BOUNCE_LIMIT) return false;
      storage.setItem(BOUNCE_KEY, JSON.stringify({ n: n + 1, t: now }));
      return true;
    }

    // Without session storage the count travels in the address itself.
    function fallbackTarget(current, target) {
      var match = new RegExp('[?&]' + FALLBACK_PARAMETER + '=(\\d+)').exec(current);
      var count = match ? parseInt(match[1], 10) | 0 : 0;
      if (count >= FALLBACK_LIMIT) return '';
      var url = new URL(target);
      url.searchParams.set(FALLBACK_PARAMETER, String(count + 1));
      return url.href;
    }

    try {
      if (window.top !== window) return;
      var start = window.__ZV_PANEL_URL;
      if (typeof start !== 'string' || !start) return;
      var current = String(location.href);
      var target = scopeTarget(start, current, readReferrer());
      if (!target) return;
      var bounce;
      try {
        bounce = storedBounce(Date.now()) ? target : '';
      } catch (e) {
        bounce = fallbackTarget(current, target);
      }
      if (bounce) location.replace(bounce);
    } catch (e) {
      // The guard never breaks the page.
    }
  }

  // The catalogue install bridge: on catalogue pages, answers the page's
  // install, list, launch and cancel requests with the catalogue commands.
  function catalogueBridge() {
    var CATALOGUE_PATH = '/app/tirvak-desktop';
    var CHUNK_BYTES = 2 * 1024 * 1024;
    var PROGRESS_PERIOD_MS = 500;
    var SIZE_TOLERANCE = 4096;
    var SLICE_BYTES = 32768;
    var DEFAULT_SUFFIX = '.exe';

    var path = location.pathname;
    if (path !== CATALOGUE_PATH && path.indexOf(CATALOGUE_PATH + '/') !== 0) return;

    var shell = window.__ZORVI_SHELL__;
    var internals = window.__ZORVI_SHELL_INTERNALS__;
    if (!shell && !internals) return;

    function invoke(cmd, args) {
      var body = args === undefined ? {} : args;
      try {
        var core = shell && shell.core;
        if (core && typeof core.invoke === 'function') return Promise.resolve(core.invoke(cmd, body));
        if (internals && typeof internals.invoke === 'function') return Promise.resolve(internals.invoke(cmd, body));
      } catch (e) {
        return Promise.reject(e);
      }
      return Promise.reject(new Error('no shell'));
    }

    function reply(fields) {
      var message = { zorviTirvakReply: 1 };
      for (var name in fields) {
        if (Object.prototype.hasOwnProperty.call(fields, name)) message[name] = fields[name];
      }
      try {
        window.postMessage(message, location.origin);
      } catch (e) {
        // Nobody to tell.
      }
    }

    var addressPattern = new RegExp(
      '^https://(?:[a-z0-9-]+\\.)*' + PLATFORM_DOMAIN.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '/', 'i');

    function resolveAddress(text) {
      try {
        return new URL(text, location.href).href;
      } catch (e) {
        return text;
      }
    }

    function fileName(address, key) {
      var beforeQuery = address.split('?')[0];
      var segment = beforeQuery.slice(beforeQuery.lastIndexOf('/') + 1);
      return segment ? decodeURIComponent(segment) : key + DEFAULT_SUFFIX;
    }

    function positive(value) {
      return typeof value === 'number' && isFinite(value) && value !== 0;
    }

    function contentLength(response) {
      var text = response.headers.get('Content-Length');
      if (text === null || !/^\s*\d+\s*$/.test(text)) return 0;
      return Number(text);
    }

    function base64(bytes) {
      if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
      var binary = '';
      for (var at = 0; at < bytes.length; at += SLICE_BYTES) {
        binary += String.fromCharCode.apply(null, bytes.subarray(at, at + SLICE_BYTES));
      }
      return btoa(binary);
    }

    function joined(pieces, length) {
      var bytes = new Uint8Array(length);
      var at = 0;
      for (var i = 0; i < pieces.length; i++) {
        bytes.set(pieces[i], at);
        at += pieces[i].byteLength;
      }
      return bytes;
    }

    var jobs = new Map();
    // The program holds one catalogue download at a time, so installs take
    // turns from their download to their install; each waits for the one
    // before it (or for its own cancel).
    var lastTurn = Promise.resolve();

    function takeTurn(job) {
      var before = lastTurn;
      var release;
      var done = new Promise(function (resolve) { release = resolve; });
      lastTurn = before.then(function () { return done; });
      job.release = release;
      return Promise.race([before, new Promise(function (resolve) { job.wake = resolve; })]);
    }

    function finish(key, job) {
      if (jobs.get(key) === job) jobs.delete(key);
    }

    async function download(request, key, address, filename, job) {
      await takeTurn(job);
      if (job.cancelled) throw new Error('cancelled');
      job.holdsSlot = true;
      var response = await fetch(address, {
        credentials: 'include',
        signal: job.controller ? job.controller.signal : undefined,
      });
      if (!response.ok || !response.body) throw new Error('download ' + response.status);
      var arrived = Date.now();
      var total = contentLength(response);
      if (!total) total = positive(request.size) ? request.size : 0;
      await invoke('zorvi_tirvak_begin', { filename: filename, total: total || null });

      var reader = response.body.getReader();
      var pieces = [];
      var buffered = 0;
      var received = 0;
      var lastTime = arrived;
      var lastReceived = 0;
      async function send() {
        if (!buffered) return;
        var bytes = joined(pieces, buffered);
        pieces = [];
        buffered = 0;
        await invoke('zorvi_tirvak_chunk', { data: base64(bytes) });
      }
      for (;;) {
        var read = await reader.read();
        if (job.cancelled) throw new Error('cancelled');
        if (read.done) {
          await send();
          break;
        }
        var piece = read.value;
        received += piece.byteLength;
        var now = Date.now();
        if (now - lastTime >= PROGRESS_PERIOD_MS) {
          var rate = (received - lastReceived) * 1000 / (now - lastTime);
          reply({ op: 'progress', key: key, received: received, total: total, rate: rate });
          lastTime = now;
          lastReceived = received;
        }
        // One read can hold the whole body when it arrived faster than the
        // program took it: taken slice by slice, no chunk grows past the
        // threshold by more than one slice, whatever the network delivers.
        for (var at = 0; at < piece.byteLength; at += SLICE_BYTES) {
          var slice = piece.subarray(at, Math.min(at + SLICE_BYTES, piece.byteLength));
          pieces.push(slice);
          buffered += slice.byteLength;
          if (buffered >= CHUNK_BYTES) {
            await send();
            if (job.cancelled) throw new Error('cancelled');
          }
        }
      }
      reply({ op: 'progress', key: key, received: received, total: total || received, rate: 0 });
      reply({ op: 'state', key: key, state: 'verifying' });
      if (positive(request.size) && Math.abs(received - request.size) > SIZE_TOLERANCE) {
        throw new Error('size differs from the catalogue');
      }
      reply({ op: 'state', key: key, state: 'installing' });
      return invoke('zorvi_tirvak_install', { kind: request.kind === undefined ? null : request.kind });
    }

    async function install(request) {
      var key = request.key;
      var address = resolveAddress(request.url == null ? '' : String(request.url));
      if (!addressPattern.test(address)) {
        reply({ op: 'state', key: key, state: 'failed', reason: 'not a Zorvi address' });
        return;
      }
      var job = {
        cancelled: false,
        controller: typeof AbortController === 'function' ? new AbortController() : null,
        holdsSlot: false,  // its turn came: the program's download is its own
        release: function () {},
        wake: null,
      };
      jobs.set(key, job);
      var filename;
      try {
        filename = fileName(address, key);
      } catch (e) {
        finish(key, job);
        reply({ op: 'state', key: key, state: 'failed', reason: errorText(e) });
        return;
      }
      reply({ op: 'state', key: key, state: 'downloading' });
      var result;
      try {
        result = await download(request, key, address, filename, job);
      } catch (e) {
        var cancelled = job.cancelled;
        finish(key, job);
        // Only the install whose turn it is may empty the program's slot.
        if (job.holdsSlot) await invoke('zorvi_tirvak_cancel', {}).then(null, function () {});
        job.release();
        reply({ op: 'state', key: key, state: cancelled ? 'cancelled' : 'failed', reason: errorText(e) });
        return;
      }
      finish(key, job);
      job.release();
      if (result && result.exit === 0) {
        reply({ op: 'state', key: key, state: 'installed', path: typeof result.path === 'string' ? result.path : '' });
      } else {
        var exit = result && result.exit != null ? result.exit : '?';
        reply({ op: 'state', key: key, state: 'failed', reason: 'installer exit ' + exit });
      }
    }

    function onInstalled(request) {
      invoke('zorvi_tirvak_installed', {}).then(function (apps) {
        return apps == null ? [] : apps;
      }, function () {
        return [];
      }).then(function (apps) {
        reply({ op: 'installed', id: request.id, apps: apps });
      });
    }

    function onLaunch(request) {
      var target = request.path == null ? '' : String(request.path);
      invoke('zorvi_tirvak_launch', { path: target }).then(function () {
        reply({ op: 'launched', id: request.id });
      }, function (error) {
        reply({ op: 'launched', id: request.id, error: errorText(error) });
      });
    }

    function onCancel(request) {
      var job = jobs.get(request.key);
      if (!job) return;
      job.cancelled = true;
      if (job.wake) job.wake();
      try {
        if (job.controller) job.controller.abort();
      } catch (e) {
        // The flag alone ends the download at its next read.
      }
    }

    window.addEventListener('message', function (event) {
      try {
        if (event.source !== window) return;
        var request = event.data;
        if (!request || typeof request !== 'object' || request.zorviTirvak !== 1) return;
        switch (request.op) {
          case 'hello': reply({ op: 'hello', ok: true }); break;
          case 'installed': onInstalled(request); break;
          case 'launch': onLaunch(request); break;
          case 'cancel': onCancel(request); break;
          case 'install': install(request).then(null, function () {}); break;
          default: break;
        }
      } catch (e) {
        // A malformed request changes nothing.
      }
    });
    reply({ op: 'hello', ok: true });
  }

  var sections = [desktopBridge, launcherGuard, catalogueBridge];
  for (var i = 0; i < sections.length; i++) {
    try {
      sections[i]();
    } catch (e) {
      // Each of them stands alone.
    }
  }
})();
