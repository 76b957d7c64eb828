// The page side of the shell bridge: `window.__ZUVI_SHELL__`.
//
// The shell injects this file at document start into top frames of the app origin only, with
// the placeholder at the bottom replaced by this view's configuration: the per-process invoke
// key, the window and web view labels and the app origin. Nothing else in the page gets the key.
//
// Transport: a script message handler with reply ("zuvi"). Each invoke posts the JSON text
// {cmd, args, key}; the shell answers {ok, value}: ok resolves the promise with value, otherwise
// it rejects with value (the command's error text).
(function (config) {
  'use strict';
  if (!config || window.top !== window || window.__ZUVI_SHELL__) return;
  // The injection is limited to the app origin's scheme and host; the port is checked here.
  var here = (location.protocol + '//' + location.host).toLowerCase();
  if (here !== String(config.origin).toLowerCase()) return;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zuvi;
  if (!channel) return;
  // Bound now, before page scripts run, so later tampering with the globals cannot intercept.
  var post = channel.postMessage.bind(channel);
  var key = config.key;

  function invoke(cmd, args) {
    var body;
    try {
      body = JSON.stringify({ cmd: String(cmd), args: args === undefined || args === null ? {} : args, key: key });
    } catch (error) {
      return Promise.reject(String((error && error.message) || error));
    }
    return post(body).then(function (reply) {
      var answer = typeof reply === 'string' ? JSON.parse(reply) : reply;
      if (answer && answer.ok) return answer.value === undefined ? null : answer.value;
      throw answer ? answer.value : 'no answer from the shell';
    });
  }

  // Event listeners of this page, by the id the shell knows them under.
  var listeners = new Map();
  var nextListenerId = 1;

  function unlisten(event, id) {
    if (!listeners.delete(id)) return Promise.resolve();
    return invoke('plugin:event|unlisten', { event: event, eventId: id }).catch(function () {});
  }

  function listen(event, handler) {
    var id = nextListenerId++;
    listeners.set(id, { event: event, handler: handler });
    return invoke('plugin:event|listen', { event: event, handler: id }).then(
      function () {
        return function () {
          return unlisten(event, id);
        };
      },
      function (error) {
        listeners.delete(id);
        throw error;
      }
    );
  }

  // Called by the shell with each event this page listens to.
  function deliver(event, payload) {
    listeners.forEach(function (entry, id) {
      if (entry.event !== event) return;
      try {
        entry.handler({ event: event, id: id, payload: payload });
      } catch (error) {
        setTimeout(function () {
          throw error;
        });
      }
    });
  }

  function windowCommand(cmd, args) {
    var full = { label: config.windowLabel };
    if (args) Object.keys(args).forEach(function (name) { full[name] = args[name]; });
    return invoke('plugin:window|' + cmd, full);
  }

  function onWindowEvent(event) {
    return function (handler) {
      return listen(event, handler);
    };
  }

  var currentWindow = Object.freeze({
    label: config.windowLabel,
    // False where the display server ignores window positions (no tab drags between windows).
    placesWindows: config.placesWindows !== false,
    minimize: function () { return windowCommand('minimize'); },
    unminimize: function () { return windowCommand('unminimize'); },
    toggleMaximize: function () { return windowCommand('toggle_maximize'); },
    close: function () { return windowCommand('close'); },
    setFocus: function () { return windowCommand('set_focus'); },
    setFullscreen: function (value) { return windowCommand('set_fullscreen', { value: !!value }); },
    setPosition: function (x, y) { return windowCommand('set_position', { x: x, y: y }); },
    startDragging: function () { return windowCommand('start_dragging'); },
    isFullscreen: function () { return windowCommand('is_fullscreen'); },
    isMaximized: function () { return windowCommand('is_maximized'); },
    isMinimized: function () { return windowCommand('is_minimized'); },
    isFocused: function () { return windowCommand('is_focused'); },
    outerPosition: function () { return windowCommand('outer_position'); },
    outerSize: function () { return windowCommand('outer_size'); },
    innerSize: function () { return windowCommand('inner_size'); },
    scaleFactor: function () { return windowCommand('scale_factor'); },
    // Window events reach only this window's page; payloads are described in the shell docs.
    onResized: onWindowEvent('zuvi://window-resized'),
    onMoved: onWindowEvent('zuvi://window-moved'),
    onFocus: onWindowEvent('zuvi://window-focus'),
    onBlur: onWindowEvent('zuvi://window-blur'),
    onScaleChanged: onWindowEvent('zuvi://window-scale-changed'),
  });

  // A press in an element marked data-zuvi-drag-region moves the window (a double press
  // toggles maximise), unless it lands on a control inside that region.
  var controls = 'button, a, input, textarea, select, [contenteditable=""], [contenteditable="true"], [data-zuvi-no-drag]';
  document.addEventListener(
    'mousedown',
    function (event) {
      if (event.button !== 0) return;
      var target = event.target instanceof Element ? event.target : null;
      var region = target && target.closest('[data-zuvi-drag-region]');
      if (!region) return;
      var control = target.closest(controls);
      if (control && region.contains(control)) return;
      event.preventDefault();
      if (event.detail === 2) windowCommand('toggle_maximize').catch(function () {});
      else windowCommand('start_dragging').catch(function () {});
    },
    true
  );

  var shell = Object.freeze({
    core: Object.freeze({ invoke: invoke }),
    event: Object.freeze({
      listen: listen,
      emit: function (event, payload) {
        return invoke('plugin:event|emit', { event: event, payload: payload === undefined ? null : payload });
      },
      emitTo: function (target, event, payload) {
        return invoke('plugin:event|emit_to', { target: target, event: event, payload: payload === undefined ? null : payload });
      },
    }),
    window: currentWindow,
    webViewLabel: config.webViewLabel,
  });
  Object.defineProperty(window, '__ZUVI_SHELL__', { value: shell, enumerable: false, configurable: false, writable: false });
  Object.defineProperty(window, '__ZUVI_SHELL_DELIVER__', { value: deliver, enumerable: false, configurable: false, writable: false });
})(/*@ZUVI_BRIDGE_CONFIG@*/ null);
