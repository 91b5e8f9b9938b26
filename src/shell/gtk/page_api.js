// The shell's page API, injected first into the top frame of every webview.
// It is the only code that knows the bridge key, so frames and scripts that
// post to the message handler directly cannot run commands.
(function () {
  'use strict';
  if (window.__ZORVI_SHELL__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.zorviShell;
  if (!channel) return;

  var KEY = __ZORVI_BRIDGE_KEY__;
  // Captured now, before page scripts run, so a page replacing these later
  // cannot see the key.
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var post = channel.postMessage.bind(channel);
  var PromiseCtor = Promise;
  var callbacks = new Map();
  var nextCallback = 1;

  function asText(error) {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return String(error);
  }

  function invoke(cmd, args) {
    // The message is assembled as text: stringify walks objects through the
    // page's toJSON, which must never see one that holds the key. The key is
    // hex digits only, so it needs no escaping.
    var body;
    try {
      var cmdText = stringify(cmd);
      var argsText = stringify(args === undefined ? {} : args);
      body = '{"key":"' + KEY + '"' + (cmdText === undefined ? '' : ',"cmd":' + cmdText) +
        (argsText === undefined ? '' : ',"args":' + argsText) + '}';
    } catch (error) {
      return PromiseCtor.reject('bridge: arguments are not JSON: ' + asText(error));
    }
    var sent;
    try {
      sent = post(body);
    } catch (error) {
      return PromiseCtor.reject('bridge: ' + asText(error));
    }
    return sent.then(function (reply) {
      var answer;
      try {
        answer = parse(reply);
      } catch (error) {
        throw 'bridge: no answer';
      }
      if (answer && Object.prototype.hasOwnProperty.call(answer, 'ok')) return answer.ok;
      throw answer && typeof answer.err === 'string' ? answer.err : 'bridge: no answer';
    }, function (error) {
      throw asText(error);
    });
  }

  function runCallback(id, value) {
    var fn = callbacks.get(id);
    if (fn) fn(value);
  }

  function listen(event, handler, options) {
    var id = nextCallback++;
    callbacks.set(id, handler);
    var target = options && options.target !== undefined ? options.target : null;
    return invoke('plugin:event|listen', { event: event, target: target, handler: id }).then(
      function (eventId) {
        return function unlisten() {
          callbacks.delete(id);
          return invoke('plugin:event|unlisten', { event: event, eventId: eventId });
        };
      },
      function (error) {
        callbacks.delete(id);
        throw error;
      });
  }

  function once(event, handler, options) {
    var unlisten = null;
    return listen(event, function (e) {
      if (unlisten) unlisten();
      handler(e);
    }, options).then(function (fn) {
      unlisten = fn;
      return fn;
    });
  }

  var internals = Object.freeze({ invoke: invoke, runCallback: runCallback });
  var api = Object.freeze({
    core: Object.freeze({ invoke: invoke }),
    event: Object.freeze({
      listen: listen,
      once: once,
      unlisten: function (event, eventId) {
        return invoke('plugin:event|unlisten', { event: event, eventId: eventId });
      },
      emit: function (event, payload) {
        return invoke('plugin:event|emit', { event: event, payload: payload === undefined ? null : payload });
      },
      emitTo: function (target, event, payload) {
        return invoke('plugin:event|emit_to',
          { target: target, event: event, payload: payload === undefined ? null : payload });
      }
    })
  });
  Object.defineProperty(window, '__ZORVI_SHELL_INTERNALS__', { value: internals });
  Object.defineProperty(window, '__ZORVI_SHELL__', { value: api });
})();
