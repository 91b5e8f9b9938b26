// Page helper of the end-to-end tests, served at /__e2e.js on every host.
(function () {
  'use strict';
  function clip(text) {
    return text.length <= 2000 ? text : text.slice(0, 2000) + '... (' + text.length + ' chars)';
  }

  function describe(value) {
    if (typeof value === 'string') return clip(value);
    if (value instanceof Error) return clip(value.name + ': ' + value.message);
    try {
      var s = JSON.stringify(value);
      if (s !== undefined) return clip(s);
    } catch (e) { /* fall through */ }
    return clip(String(value));
  }

  function report(name, data) {
    return fetch('/__report', {
      method: 'POST',
      cache: 'no-store',
      headers: { 'Content-Type': 'text/plain' },
      body: JSON.stringify({ name: name, data: data === undefined ? null : data }),
    }).then(function () { return true; }, function () { return false; });
  }

  function sleep(ms) {
    return new Promise(function (resolve) { setTimeout(resolve, ms); });
  }

  // How a call ended: {kind: "resolved", value} | {kind: "rejected", error, type}
  // | {kind: "threw", error} | {kind: "returned", value} | {kind: "unanswered"}.
  function settle(fn, ms) {
    var p;
    try {
      p = fn();
    } catch (e) {
      return Promise.resolve({ kind: 'threw', error: describe(e), type: typeof e });
    }
    if (!p || typeof p.then !== 'function') {
      return Promise.resolve({ kind: 'returned', value: p === undefined ? null : p });
    }
    var timer;
    var timeout = new Promise(function (resolve) {
      timer = setTimeout(function () { resolve({ kind: 'unanswered' }); }, ms || 10000);
    });
    var outcome = p.then(
      function (v) { return { kind: 'resolved', value: v === undefined ? null : v, type: typeof v }; },
      function (e) { return { kind: 'rejected', error: describe(e), type: typeof e }; });
    return Promise.race([outcome, timeout]).then(function (r) { clearTimeout(timer); return r; });
  }

  function waitFor(cond, ms) {
    var deadline = Date.now() + (ms || 5000);
    return new Promise(function (resolve) {
      (function poll() {
        var v;
        try { v = cond(); } catch (e) { v = false; }
        if (v || Date.now() > deadline) return resolve(!!v);
        setTimeout(poll, 50);
      })();
    });
  }

  window.e2e = { hosts: {{HOSTS}}, panelUrl: {{PANEL_URL}}, report: report, settle: settle,
                 sleep: sleep, waitFor: waitFor, describe: describe };
  window.addEventListener('error', function (e) {
    report('__page_error', { message: String(e.message), source: e.filename, line: e.lineno,
                             page: location.href });
  });
  window.addEventListener('unhandledrejection', function (e) {
    report('__page_error', { message: 'unhandled rejection: ' + describe(e.reason),
                             page: location.href });
  });
})();
