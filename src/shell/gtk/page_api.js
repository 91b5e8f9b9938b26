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
  var freeze = Object.freeze;
  var bare = Object.create.bind(Object, null);
  var hasOwn = Function.prototype.call.bind(Object.prototype.hasOwnProperty);
  var callbacks = new Map();
  var nextCallback = 1;

  function asText(error) {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return String(error);
  }

  // The message text is put together by hand: an object holding the key would
  // be handed to any toJSON a page adds to Object.prototype.
  function message(cmd, args) {
    var cmdText = stringify(cmd);
    var argsText = args === undefined ? '{}' : stringify(args);
    return '{"key":"' + KEY + '"' +
      (cmdText === undefined ? '' : ',"cmd":' + cmdText) +
      (argsText === undefined ? '' : ',"args":' + argsText) + '}';
  }

  function invoke(cmd, args) {
    var body;
    try {
      body = message(cmd, args);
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
      if (answer && hasOwn(answer, 'ok')) return answer.ok;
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

  // One command of a plugin: its positional parameters become the named
  // arguments in `names`; a last name written '...x' takes the remaining
  // parameters as the list x.
  function command(plugin, name, names) {
    var cmd = 'plugin:' + plugin + '|' + name;
    var count = names.length;
    var rest = count > 0 && names[count - 1].slice(0, 3) === '...' ? names[--count].slice(3) : null;
    return function () {
      var args = bare();
      for (var i = 0; i < count; i++) {
        if (arguments[i] !== undefined) args[names[i]] = arguments[i];
      }
      if (rest !== null) {
        var list = [];
        for (var j = count; j < arguments.length; j++) list[j - count] = arguments[j];
        args[rest] = list;
      }
      return invoke(cmd, args);
    };
  }

  // method -> [command, argument names]
  function plugin(name, table) {
    var member = bare();
    for (var method in table) {
      if (hasOwn(table, method)) member[method] = command(name, table[method][0], table[method][1]);
    }
    return freeze(member);
  }

  var window_ = plugin('window', {
    activityName: ['activity_name', []],
    availableMonitors: ['available_monitors', []],
    currentMonitor: ['current_monitor', []],
    cursorPosition: ['cursor_position', []],
    getAllWindows: ['get_all_windows', []],
    innerPosition: ['inner_position', []],
    innerSize: ['inner_size', []],
    internalToggleMaximize: ['internal_toggle_maximize', []],
    isAlwaysOnTop: ['is_always_on_top', []],
    isClosable: ['is_closable', []],
    isDecorated: ['is_decorated', []],
    isEnabled: ['is_enabled', []],
    isFocused: ['is_focused', []],
    isFullscreen: ['is_fullscreen', []],
    isMaximizable: ['is_maximizable', []],
    isMaximized: ['is_maximized', []],
    isMinimizable: ['is_minimizable', []],
    isMinimized: ['is_minimized', []],
    isResizable: ['is_resizable', []],
    isVisible: ['is_visible', []],
    monitorFromPoint: ['monitor_from_point', ['x', 'y']],
    outerPosition: ['outer_position', []],
    outerSize: ['outer_size', []],
    primaryMonitor: ['primary_monitor', []],
    scaleFactor: ['scale_factor', []],
    sceneIdentifier: ['scene_identifier', []],
    theme: ['theme', []],
    title: ['title', []]
  });

  var webview = plugin('webview', {
    getAllWebviews: ['get_all_webviews', []],
    internalToggleDevtools: ['internal_toggle_devtools', []],
    webviewPosition: ['webview_position', []],
    webviewSize: ['webview_size', []]
  });

  var menu = plugin('menu', {
    append: ['append', ['rid', 'kind', 'items']],
    createDefault: ['create_default', []],
    get: ['get', ['rid', 'kind', 'id']],
    insert: ['insert', ['rid', 'kind', 'items', 'position']],
    isChecked: ['is_checked', ['rid', 'kind']],
    isEnabled: ['is_enabled', ['rid', 'kind']],
    items: ['items', ['rid', 'kind']],
    new: ['new', ['kind', 'options']],
    popup: ['popup', ['rid', 'kind', 'window', 'at']],
    prepend: ['prepend', ['rid', 'kind', 'items']],
    remove: ['remove', ['rid', 'kind', 'item']],
    removeAt: ['remove_at', ['rid', 'kind', 'position']],
    setAccelerator: ['set_accelerator', ['rid', 'kind', 'accelerator']],
    setAsAppMenu: ['set_as_app_menu', ['rid']],
    setAsHelpMenuForNsapp: ['set_as_help_menu_for_nsapp', ['rid']],
    setAsWindowMenu: ['set_as_window_menu', ['rid', 'window']],
    setAsWindowsMenuForNsapp: ['set_as_windows_menu_for_nsapp', ['rid']],
    setChecked: ['set_checked', ['rid', 'kind', 'checked']],
    setEnabled: ['set_enabled', ['rid', 'kind', 'enabled']],
    setIcon: ['set_icon', ['rid', 'kind', 'icon']],
    setText: ['set_text', ['rid', 'kind', 'text']],
    text: ['text', ['rid', 'kind']]
  });

  var tray = plugin('tray', {
    getById: ['get_by_id', ['id']],
    new: ['new', ['options']],
    removeById: ['remove_by_id', ['id']],
    setIcon: ['set_icon', ['rid', 'icon']],
    setIconAsTemplate: ['set_icon_as_template', ['rid', 'asTemplate']],
    setIconWithAsTemplate: ['set_icon_with_as_template', ['rid', 'icon', 'asTemplate']],
    setMenu: ['set_menu', ['rid', 'menu']],
    setShowMenuOnLeftClick: ['set_show_menu_on_left_click', ['rid', 'onLeft']],
    setTempDirPath: ['set_temp_dir_path', ['rid', 'path']],
    setTitle: ['set_title', ['rid', 'title']],
    setTooltip: ['set_tooltip', ['rid', 'tooltip']],
    setVisible: ['set_visible', ['rid', 'visible']]
  });

  var image = plugin('image', {
    fromBytes: ['from_bytes', ['bytes']],
    fromPath: ['from_path', ['path']],
    new: ['new', ['rgba', 'width', 'height']],
    rgba: ['rgba', ['rid']],
    size: ['size', ['rid']]
  });

  var path = plugin('path', {
    basename: ['basename', ['path', 'ext']],
    dirname: ['dirname', ['path']],
    extname: ['extname', ['path']],
    isAbsolute: ['is_absolute', ['path']],
    join: ['join', ['...paths']],
    normalize: ['normalize', ['path']],
    resolve: ['resolve', ['...paths']],
    resolveDirectory: ['resolve_directory', ['directory', 'path']]
  });

  var internals = freeze({ invoke: invoke, runCallback: runCallback });
  var api = freeze({
    core: freeze({ invoke: invoke }),
    event: freeze({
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
    }),
    window: window_,
    webview: webview,
    menu: menu,
    tray: tray,
    image: image,
    path: path
  });
  Object.defineProperty(window, '__ZORVI_SHELL_INTERNALS__', { value: internals });
  Object.defineProperty(window, '__ZORVI_SHELL__', { value: api });
})();
