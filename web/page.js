// The page of a program on the kit: it loads the program (<name>.js and <name>.wasm, built by
// emscripten), draws its frames into the canvas, hands it the keyboard, the mouse and the
// wheel, and plays its speaker. The program calls in through Module.kitPage (this file's
// `page`); the page never calls into the program while it runs, it only queues events that the
// program takes at its safe points.
//
// Query parameters, for reproducible runs: seed=N, frames=N, script=URL (an input script, as
// --script takes), clock=virtual (no pacing: as fast as the browser runs it), stats (--stats:
// the run's pacing among the messages at its end). A bad value stops the start, as a bad
// option does natively; a name the page does not know is said and left alone.
//
// A page made with OPENS_FILE (data-opens-file="1") starts its program only once the user has
// chosen a file or dropped one or more on the page: their names are its first arguments, and
// another file after the end starts it again.
//
// The parts that need no page (the query, the script's fetch, the pointer's pixel, the
// canvas's size, a file's argument) come first; under node this file exports them for its unit test.
(function () {
  'use strict';

  // The page's own limits: a script as large as --script reads, and the time its answer may
  // take before the page gives up on it (a server that never ends its response).
  const SCRIPT_TIMEOUT_MS = 30000;
  const MAX_SCRIPT_BYTES = 4 * 1024 * 1024;
  // Where the fetched script's bytes lie for the program; its messages name the URL instead.
  const SCRIPT_PATH = '/input-script.txt';

  // As the program shows names in its messages: control characters and characters that show
  // as nothing or turn the text around, as \xNN of their UTF-8 bytes, so a message stays one line.
  function printable(text) {
    let out = '';
    for (const ch of String(text)) {
      const c = ch.codePointAt(0);
      const hidden = (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) ||
                     c === 0xFEFF;
      if (c < 0x20 || (c >= 0x7F && c < 0xA0) || hidden) {
        for (const b of new TextEncoder().encode(ch)) out += '\\x' + b.toString(16).toUpperCase().padStart(2, '0');
      } else {
        out += ch;
      }
    }
    return out;
  }

  // A bad value as a message quotes it: a short piece of it, printable.
  function quote(value) {
    const chars = Array.from(value);
    const MAX = 32;
    return '"' + printable(chars.slice(0, MAX).join('')) + '"' + (chars.length > MAX ? '... (' + chars.length + ' characters)' : '');
  }

  const QUERY_NAMES = ['seed', 'frames', 'script', 'clock', 'stats', 'scale'];

  // The query's parameters as the program's host options. `errors` stop the start (each one
  // said); `notes` are said and the run goes on: a link may carry parameters of others.
  function readQuery(search, base) {
    const out = { args: [], virtualClock: false, integerScale: false, script: null, scriptUrl: null, errors: [], notes: [] };
    const seen = new Set();
    const count = (value, max) => /^[0-9]+$/.test(value) && Number(value) <= max;
    for (const [name, value] of new URLSearchParams(search)) {
      if (!QUERY_NAMES.includes(name)) {
        out.notes.push('the page takes no parameter ' + quote(name) + ' (only seed, frames, script, clock, stats and scale); it is left alone');
        continue;
      }
      if (seen.has(name)) {
        out.errors.push(name + ' is given more than once');
        continue;
      }
      seen.add(name);
      if (name === 'seed') {
        if (count(value, 4294967295)) out.args.push('--seed', value);
        else out.errors.push('seed needs a number 0..4294967295, not ' + quote(value));
      } else if (name === 'frames') {
        if (count(value, 1000000000) && Number(value) > 0) out.args.push('--frames', value);
        else out.errors.push('frames needs a positive number of frames, at most 1000000000, not ' + quote(value));
      } else if (name === 'clock') {
        if (value === 'virtual') out.virtualClock = true;
        else out.errors.push('clock takes only virtual (leave it out for the browser\'s clock), not ' + quote(value));
      } else if (name === 'scale') {
        if (value === 'integer' || value === 'fit') out.integerScale = value === 'integer';
        else out.errors.push('scale takes fit or integer, not ' + quote(value));
      } else if (name === 'stats') {
        if (value === '') out.args.push('--stats');
        else out.errors.push('stats takes no value (stats, not stats=' + printable(value) + ')');
      } else {
        let url = null;
        try {
          if (value !== '') url = new URL(value, base).href;
        } catch (e) {
          url = null;
        }
        if (url === null) {
          out.errors.push(value === '' ? 'script needs a URL' : 'script needs a URL, not ' + quote(value));
        } else {
          out.script = value;
          out.scriptUrl = url;
        }
      }
    }
    return out;
  }

  // The script's bytes as the server sent them (the program checks that they are UTF-8 text,
  // as it does natively). Failures are thrown as one line that names the URL as given; `shown`
  // is that name. `env` holds fetch, setTimeout and clearTimeout, and the limits.
  async function fetchScript(url, shown, env) {
    const timeoutMs = env.timeoutMs === undefined ? SCRIPT_TIMEOUT_MS : env.timeoutMs;
    const maxBytes = env.maxBytes === undefined ? MAX_SCRIPT_BYTES : env.maxBytes;
    const name = printable(shown);
    const stop = new AbortController();
    let late = false;
    const timer = env.setTimeout(() => {
      late = true;
      stop.abort();
    }, timeoutMs);
    const failure = (e) => {
      if (late) return new Error('cannot read script ' + name + ': no whole answer in ' + timeoutMs / 1000 + ' seconds');
      const why = e && e.message ? e.message : String(e);
      return new Error('cannot read script ' + name + ': ' + why + ' (no answer, or the server does not let this page read it)');
    };
    try {
      let response;
      try {
        response = await env.fetch(url, { signal: stop.signal, cache: 'no-store' });
      } catch (e) {
        throw failure(e);
      }
      if (!response.ok) {
        stop.abort();
        throw new Error('cannot read script ' + name + ': HTTP ' + response.status + (response.statusText ? ' ' + response.statusText : ''));
      }
      const parts = [];
      let size = 0;
      if (response.body) {
        const reader = response.body.getReader();
        for (;;) {
          let chunk;
          try {
            chunk = await reader.read();
          } catch (e) {
            throw failure(e);
          }
          if (chunk.done) break;
          size += chunk.value.length;
          if (size > maxBytes) {
            stop.abort();
            throw new Error('script ' + name + ' is larger than ' + maxBytes / (1024 * 1024) + ' MiB');
          }
          parts.push(chunk.value);
        }
      }
      const bytes = new Uint8Array(size);
      let at = 0;
      for (const p of parts) {
        bytes.set(p, at);
        at += p.length;
      }
      return bytes;
    } finally {
      env.clearTimeout(timer);
    }
  }

  // The program names the script by the path the page put it at; the user knows it by its URL.
  function namingTheUrl(text, shown) {
    return text.split('script ' + SCRIPT_PATH).join('script ' + printable(shown));
  }

  // The largest 4:3 rectangle in a stage of w x h CSS pixels, as a VGA monitor fills its screen.
  function fitRect(w, h) {
    const width = Math.max(0, Math.min(w, Math.floor(h * 4 / 3)));
    return { width, height: Math.floor(width * 3 / 4) };
  }

  // Where the canvas's picture lies in client coordinates: `rect` is its border box as
  // getBoundingClientRect gives it, `style` its computed style, `layoutWidth` x `layoutHeight`
  // the border box before transforms (offsetWidth, offsetHeight), `w` x `h` the picture's pixels.
  // Borders and padding are outside the picture; object-fit places it in the content box
  // (centred, as the default object-position does).
  function pictureBox(rect, style, layoutWidth, layoutHeight, w, h) {
    const px = (v) => parseFloat(v) || 0;
    const sx = layoutWidth > 0 ? rect.width / layoutWidth : 1;
    const sy = layoutHeight > 0 ? rect.height / layoutHeight : 1;
    const left = rect.left + (px(style.borderLeftWidth) + px(style.paddingLeft)) * sx;
    const top = rect.top + (px(style.borderTopWidth) + px(style.paddingTop)) * sy;
    const width = rect.width - (px(style.borderLeftWidth) + px(style.paddingLeft) + px(style.paddingRight) + px(style.borderRightWidth)) * sx;
    const height = rect.height - (px(style.borderTopWidth) + px(style.paddingTop) + px(style.paddingBottom) + px(style.borderBottomWidth)) * sy;
    const fit = style.objectFit || 'fill';
    if (fit === 'fill' || w <= 0 || h <= 0) return { left, top, width, height };
    const contain = Math.min(width / w, height / h);
    const scale = fit === 'contain' ? contain : fit === 'cover' ? Math.max(width / w, height / h)
                : fit === 'none' ? sx : Math.min(sx, contain);  // scale-down
    return { left: left + (width - w * scale) / 2, top: top + (height - h * scale) / 2, width: w * scale, height: h * scale };
  }

  // The screen pixel under a client point: pixel i spans [i, i + 1) of w equal parts of the
  // picture's width; points off the picture take its nearest edge pixel.
  function screenPoint(clientX, clientY, box, w, h) {
    const x = box.width > 0 ? Math.floor((clientX - box.left) * w / box.width) : 0;
    const y = box.height > 0 ? Math.floor((clientY - box.top) * h / box.height) : 0;
    return { x: Math.max(0, Math.min(w - 1, x)), y: Math.max(0, Math.min(h - 1, y)) };
  }

  // Where the user's files lie for the program: its working folder, so that it names them as
  // the user knows them.
  const FILES_DIR = '/files';

  // A chosen file's name as the program's argument: a name that starts with "-" would be taken
  // for an option, so it is given as ./name (the program then names it so).
  function fileArgument(name) {
    return name.startsWith('-') ? './' + name : name;
  }

  // The canvas's CSS size in a stage `stageW` wide and at most `maxH` high, for a picture of
  // `picW` pixels across: the largest 4:3 rectangle, or with `integer` the largest whole multiple
  // of the picture's width in device pixels (`dpr` to a CSS pixel) whose 4:3 rectangle fits; a
  // stage too small for one multiple takes the 4:3 rectangle. `stageH` is the stage's height:
  // no taller than the 4:3 rectangle, so that a phone's narrow screen has no black above and below.
  function canvasSize(stageW, maxH, picW, integer, dpr) {
    const fit = fitRect(stageW, maxH);
    const out = { width: fit.width, height: fit.height, stageH: fit.height };
    const ratio = dpr > 0 ? dpr : 1;
    if (integer && picW > 0) {
      const k = Math.floor(Math.min(stageW * ratio / picW, maxH * ratio * 4 / 3 / picW));
      if (k >= 1) {
        out.width = k * picW / ratio;
        out.height = k * picW * 3 / 4 / ratio;
      }
    }
    return out;
  }

  // Keys a page offers by touch, as modexkit_web_page's KEYS name them: one a line,
  // `NAME[=LABEL]`, NAME a key as input scripts name it (F1, Up, Escape, Space, KP+, ...) or one
  // character (a, ^, +), with Shift+, Ctrl+ and Alt+ before it for keys held around it.
  const NAMED_KEYS = {
    up: ['ArrowUp', 'ArrowUp'], down: ['ArrowDown', 'ArrowDown'], left: ['ArrowLeft', 'ArrowLeft'],
    right: ['ArrowRight', 'ArrowRight'], pageup: ['PageUp', 'PageUp'], pagedown: ['PageDown', 'PageDown'],
    home: ['Home', 'Home'], end: ['End', 'End'], insert: ['Insert', 'Insert'], delete: ['Delete', 'Delete'],
    enter: ['Enter', 'Enter'], escape: ['Escape', 'Escape'], backspace: ['Backspace', 'Backspace'], tab: ['Tab', 'Tab'],
    space: ['Space', ' '], 'kp*': ['NumpadMultiply', '*'], 'kp/': ['NumpadDivide', '/'], 'kp+': ['NumpadAdd', '+'],
    'kp-': ['NumpadSubtract', '-'], 'kp.': ['NumpadDecimal', '.'], kpenter: ['NumpadEnter', 'Enter'],
    shift: ['ShiftLeft', 'Shift'], rightshift: ['ShiftRight', 'Shift'], ctrl: ['ControlLeft', 'Control'],
    rightctrl: ['ControlRight', 'Control'], alt: ['AltLeft', 'Alt'], altgr: ['AltRight', 'AltGraph'],
    capslock: ['CapsLock', 'CapsLock'], numlock: ['NumLock', 'NumLock'], scrolllock: ['ScrollLock', 'ScrollLock'],
    pause: ['Pause', 'Pause'], printscreen: ['PrintScreen', 'PrintScreen'], leftwin: ['MetaLeft', 'Meta'],
    rightwin: ['MetaRight', 'Meta'], menu: ['ContextMenu', 'ContextMenu'], oem102: ['IntlBackslash', '\\'],
  };
  for (let n = 1; n <= 12; ++n) NAMED_KEYS['f' + n] = ['F' + n, 'F' + n];
  for (let n = 0; n <= 9; ++n) NAMED_KEYS['kp' + n] = ['Numpad' + n, String(n)];
  // The characters of a US keyboard's main block: [code, Shift].
  const US_CHARS = {};
  const usRow = (codes, plain, shifted) => codes.forEach((code, i) => {
    US_CHARS[plain[i]] = [code, false];
    US_CHARS[shifted[i]] = [code, true];
  });
  usRow(['Backquote', 'Digit1', 'Digit2', 'Digit3', 'Digit4', 'Digit5', 'Digit6', 'Digit7', 'Digit8', 'Digit9', 'Digit0',
         'Minus', 'Equal'], '`1234567890-=', '~!@#$%^&*()_+');
  usRow(['BracketLeft', 'BracketRight', 'Backslash', 'Semicolon', 'Quote', 'Comma', 'Period', 'Slash'], '[]\\;\',./', '{}|:"<>?');
  for (let c = 0; c < 26; ++c) usRow(['Key' + String.fromCharCode(65 + c)], String.fromCharCode(97 + c), String.fromCharCode(65 + c));

  // One key by its script name as the DOM events a US keyboard sends for it: `code` and `key` of
  // the key itself, `hold` the codes of the modifiers pressed around it; null for no key.
  function keyEvents(name) {
    const hold = [];
    let rest = name;
    for (;;) {
      const m = /^(shift|ctrl|alt)\+(.+)$/i.exec(rest);
      if (!m) break;
      const mod = { shift: 'ShiftLeft', ctrl: 'ControlLeft', alt: 'AltLeft' }[m[1].toLowerCase()];
      if (!hold.includes(mod)) hold.push(mod);
      rest = m[2];
    }
    const named = NAMED_KEYS[rest.toLowerCase()];
    if (named && rest.length > 1) return { code: named[0], key: named[1], hold };
    const chars = Array.from(rest);
    if (chars.length !== 1 || !US_CHARS[rest]) return null;
    const [code, shift] = US_CHARS[rest];
    if (shift && !hold.includes('ShiftLeft')) hold.unshift('ShiftLeft');
    // With Shift held a letter types its capital, as the layout does.
    const key = hold.includes('ShiftLeft') && !shift && /^[a-z]$/.test(rest) ? rest.toUpperCase() : rest;
    return { code, key, hold };
  }

  // The declared keys: {name, label, events}; a line naming no key is an error, said with its text.
  function parseKeys(text) {
    const keys = [], errors = [];
    for (const raw of String(text || '').split('\n')) {
      const line = raw.trim();
      if (line === '') continue;
      const at = line.indexOf('=', 1);
      const name = at < 0 ? line : line.slice(0, at).trim();
      const label = at < 0 ? name : line.slice(at + 1).trim() || name;
      const events = keyEvents(name);
      if (events) keys.push({ name, label, events });
      else errors.push('the page has no key ' + quote(name) + ' for its touch controls');
    }
    return { keys, errors };
  }

  const DPAD = ['up', 'left', 'right', 'down'];
  const isDpadKey = (k) => DPAD.includes(k.name.toLowerCase());

  // The page's list of keys when the program gives none: one line a key, the d-pad's first.
  function keysList(keys, more) {
    const all = keys.filter(isDpadKey).concat(keys.filter((k) => !isDpadKey(k)), more);
    const width = Math.max(0, ...all.map((k) => k.name.length));
    return all.map((k) => (k.label === k.name ? k.name : k.name.padEnd(width) + '  ' + k.label)).join('\n');
  }

  // Where a key is a Shifted character on a US keyboard, the page says how to type it.
  function shiftNotes(keys) {
    const notes = [];
    for (const k of keys) {
      const c = US_CHARS[k.name];
      if (c && c[1] && !/^[A-Z]$/.test(k.name)) {
        const plain = Object.keys(US_CHARS).find((ch) => US_CHARS[ch][0] === c[0] && !US_CHARS[ch][1]);
        const note = k.name + ' is Shift+' + plain + ' on a US keyboard';
        if (!notes.includes(note)) notes.push(note);
      }
    }
    return notes;
  }

  const parts = { SCRIPT_TIMEOUT_MS, MAX_SCRIPT_BYTES, SCRIPT_PATH, FILES_DIR, printable, readQuery, fetchScript,
                  namingTheUrl, fitRect, canvasSize, pictureBox, screenPoint, fileArgument, keyEvents, parseKeys,
                  keysList, shiftNotes };
  if (typeof document === 'undefined') {
    if (typeof module === 'object' && module.exports) module.exports = parts;
    return;
  }

  const program = document.currentScript.dataset.program;
  const opensFile = document.currentScript.dataset.opensFile === '1';
  const query = readQuery(location.search, location.href);
  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const context = canvas.getContext('2d', { alpha: false });
  const messages = document.getElementById('messages');
  const stateText = document.getElementById('state');
  const modeText = document.getElementById('mode');
  const keysText = document.getElementById('keys');
  const SAMPLE_RATE = 48000;

  const events = [];
  let fileInput = null;  // an OPENS_FILE page's file input
  let audio = null;
  let audioNext = 0;
  let audioSources = [];
  let shots = 0;
  let frame = null;  // the ImageData the frames are drawn through

  function say(text, isError) {
    (isError ? console.error : console.log)(text);
    if (isError) messages.textContent += text + '\n';
  }

  // The canvas holds the scan-out at its native size; on the page it is the largest 4:3
  // rectangle of the stage, scaled nearest-neighbour, as a VGA monitor fills its screen.
  // On a phone's narrow screen the stage is no taller than the picture: it fills the width.
  function layout() {
    const full = document.fullscreenElement === stage;
    const maxH = full ? window.innerHeight : Math.floor(window.innerHeight * 0.75);
    const size = canvasSize(stage.clientWidth, maxH, canvas.width, query.integerScale, window.devicePixelRatio);
    stage.style.height = full ? '' : size.stageH + 'px';
    canvas.style.width = size.width + 'px';
    canvas.style.height = size.height + 'px';
  }
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  layout();

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  function screenshot() {
    const n = String(shots++).padStart(3, '0');
    canvas.toBlob((blob) => {
      if (!blob) return;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = program + '-shot-' + n + '.png';
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
  }

  // Browsers start sound only after a gesture of the user.
  function startAudio() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!audio && Context) {
      try {
        audio = new Context({ sampleRate: SAMPLE_RATE });
      } catch (e) {
        audio = null;
      }
    }
    if (audio && audio.state === 'suspended') audio.resume();
  }
  const audioRunning = () => audio !== null && audio.state === 'running';

  function modifiers(e) {
    const altGraph = e.getModifierState && e.getModifierState('AltGraph');
    return { ctrl: e.ctrlKey, alt: e.altKey, shift: e.shiftKey, altGraph: !!altGraph };
  }

  function onKey(e) {
    startAudio();
    if (e.code === 'F11' || e.code === 'F12') {
      e.preventDefault();
      if (e.type === 'keydown' && !e.repeat) (e.code === 'F11' ? toggleFullscreen : screenshot)();
      return;
    }
    // Every other key belongs to the program, F5 and Tab included.
    e.preventDefault();
    events.push(Object.assign({ type: e.type === 'keydown' ? 1 : 2, code: e.code, key: e.key }, modifiers(e)));
  }
  window.addEventListener('keydown', onKey);
  window.addEventListener('keyup', onKey);

  // Pointer in canvas pixels, which are the scan-out's pixels.
  function pointer(e) {
    const w = canvas.width, h = canvas.height;
    const box = pictureBox(canvas.getBoundingClientRect(), getComputedStyle(canvas), canvas.offsetWidth, canvas.offsetHeight, w, h);
    return Object.assign(screenPoint(e.clientX, e.clientY, box, w, h), { w, h });
  }
  canvas.addEventListener('mousemove', (e) => events.push(Object.assign({ type: 3 }, pointer(e))));
  function onButton(e) {
    if (e.type === 'mousedown') {
      startAudio();
      canvas.focus();
    }
    // DOM's button bits are the mouse driver's: 1 left, 2 right, 4 middle.
    events.push(Object.assign({ type: 4, buttons: e.buttons & 7 }, pointer(e)));
    e.preventDefault();
  }
  canvas.addEventListener('mousedown', onButton);
  window.addEventListener('mouseup', onButton);
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  canvas.addEventListener('wheel', (e) => {
    e.preventDefault();
    if (e.deltaY !== 0) events.push({ type: 5, wheel: e.deltaY > 0 ? 1 : -1 });
  }, { passive: false });
  // Keys and buttons held when the page loses the focus will never be released here.
  window.addEventListener('blur', () => events.push({ type: 6 }));
  document.addEventListener('visibilitychange', () => { if (document.hidden) events.push({ type: 6 }); });

  // Gamepads have no events for their buttons: each animation frame looks at them, and a pad's
  // state is queued when it changed (the standard mapping's buttons as bits, the left stick and
  // the triggers in SDL's ranges); the program maps them to keys as in the window.
  const padsQueued = new Map();  // index -> the state queued last
  function pollGamepads() {
    let list = [];
    try {
      list = navigator.getGamepads ? Array.from(navigator.getGamepads()) : [];
    } catch (e) {
      return;  // a frame not allowed the gamepads (an iframe's policy): no pads, and no more polls
    }
    const here = new Set();
    for (const pad of list) {
      if (!pad || pad.connected === false) continue;
      here.add(pad.index);
      const b = pad.buttons || [];
      let bits = 0;
      for (let i = 0; i < Math.min(b.length, 17); ++i) if (b[i] && b[i].pressed) bits |= 1 << i;
      const unit = (v, low) => Math.round(Math.max(low, Math.min(1, Number(v) || 0)) * 32767);
      const axes = pad.axes || [];
      const e = { type: 7, wheel: pad.index, buttons: bits, x: unit(axes[0], -1), y: unit(axes[1], -1),
                  w: unit(b[6] && b[6].value, 0), h: unit(b[7] && b[7].value, 0) };
      const state = [e.buttons, e.x, e.y, e.w, e.h].join();
      if (padsQueued.get(pad.index) === state) continue;
      padsQueued.set(pad.index, state);
      events.push(e);
    }
    for (const index of Array.from(padsQueued.keys())) {
      if (here.has(index)) continue;
      padsQueued.delete(index);
      events.push({ type: 8, wheel: index });
    }
    requestAnimationFrame(pollGamepads);
  }
  // The focus lost releases every pad's keys (the blur above): what is still held is sent anew.
  window.addEventListener('blur', () => padsQueued.clear());
  document.addEventListener('visibilitychange', () => padsQueued.clear());
  requestAnimationFrame(pollGamepads);

  // Touch: a finger on the canvas is the mouse's pointer with its left button held, as a tap
  // clicks; the page neither scrolls nor zooms under it. Mice keep their own events above.
  const touchPointers = new Set();
  function onCanvasTouch(e) {
    if (e.pointerType === 'mouse') return;
    e.preventDefault();
    if (e.type === 'pointerdown') {
      startAudio();
      canvas.focus();
      touchPointers.add(e.pointerId);
      if (canvas.setPointerCapture) canvas.setPointerCapture(e.pointerId);
    } else if (!touchPointers.has(e.pointerId)) {
      return;
    }
    const lifted = e.type === 'pointerup' || e.type === 'pointercancel';
    if (lifted) touchPointers.delete(e.pointerId);
    events.push(Object.assign({ type: e.type === 'pointermove' ? 3 : 4, buttons: touchPointers.size ? 1 : 0 }, pointer(e)));
  }
  for (const type of ['pointerdown', 'pointermove', 'pointerup', 'pointercancel']) canvas.addEventListener(type, onCanvasTouch);
  // Nor does the browser make mouse events of the touch (a tap would click twice).
  for (const type of ['touchstart', 'touchmove', 'touchend']) canvas.addEventListener(type, (e) => e.preventDefault(), { passive: false });

  // The touch controls: each button presses its key while a finger (or the mouse) holds it, with
  // the DOM key events a keyboard sends, so the program sees them as real key presses (make and
  // break codes) and recordings replay them. Modifiers held by a finger reach the other keys.
  const declared = parseKeys(document.currentScript.dataset.keys);
  const declaredMore = parseKeys(document.currentScript.dataset.moreKeys);
  const touchHeld = new Map();  // pointer id -> [button, key]
  const touchMods = new Map();  // modifier code -> fingers holding it
  const touchEvent = (type, code, key) => ({
    type, code, key,
    ctrl: (touchMods.get('ControlLeft') || 0) + (touchMods.get('ControlRight') || 0) > 0,
    alt: (touchMods.get('AltLeft') || 0) > 0,
    shift: (touchMods.get('ShiftLeft') || 0) + (touchMods.get('ShiftRight') || 0) > 0, altGraph: (touchMods.get('AltRight') || 0) > 0,
  });
  const MODIFIER_CODES = ['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight'];
  function pressMod(code, down) {
    const n = (touchMods.get(code) || 0) + (down ? 1 : -1);
    touchMods.set(code, Math.max(0, n));
    // The first finger presses a modifier, the last one lifted releases it.
    if ((down && n === 1) || (!down && n === 0)) events.push(touchEvent(down ? 1 : 2, code, NAMED_KEYS[{ ShiftLeft: 'shift', ShiftRight: 'rightshift', ControlLeft: 'ctrl', ControlRight: 'rightctrl', AltLeft: 'alt', AltRight: 'altgr' }[code]][1]));
  }
  function pressTouchKey(k, down) {
    const ev = k.events;
    if (down) {
      for (const m of ev.hold) pressMod(m, true);
      if (MODIFIER_CODES.includes(ev.code)) pressMod(ev.code, true);
      else events.push(touchEvent(1, ev.code, ev.key));
    } else {
      if (MODIFIER_CODES.includes(ev.code)) pressMod(ev.code, false);
      else events.push(touchEvent(2, ev.code, ev.key));
      for (const m of ev.hold.slice().reverse()) pressMod(m, false);
    }
  }
  function touchKeyButton(k, cls) {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'touchkey' + (cls ? ' ' + cls : '');
    b.textContent = k.label;
    b.dataset.key = k.name;
    if (k.label !== k.name) b.title = k.name;
    b.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      startAudio();
      if (touchHeld.has(e.pointerId)) return;
      if (b.setPointerCapture) b.setPointerCapture(e.pointerId);
      touchHeld.set(e.pointerId, [b, k]);
      b.classList.add('held');
      pressTouchKey(k, true);
    });
    const lift = (e) => {
      const held = touchHeld.get(e.pointerId);
      if (!held || held[0] !== b) return;
      touchHeld.delete(e.pointerId);
      if (![...touchHeld.values()].some(([other]) => other === b)) b.classList.remove('held');
      pressTouchKey(k, false);
    };
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) b.addEventListener(type, lift);
    b.addEventListener('contextmenu', (e) => e.preventDefault());
    return b;
  }
  // The page lost the focus: the program releases every key (the blur event above); the
  // buttons forget theirs, so no release arrives twice.
  function forgetTouchKeys() {
    for (const [b] of touchHeld.values()) b.classList.remove('held');
    touchHeld.clear();
    touchMods.clear();
  }
  window.addEventListener('blur', forgetTouchKeys);
  document.addEventListener('visibilitychange', () => { if (document.hidden) forgetTouchKeys(); });

  const touchBox = document.getElementById('touch');
  function buildTouchControls() {
    for (const error of declared.errors.concat(declaredMore.errors)) say(program + ': ' + error, true);
    const dpadKeys = declared.keys.filter(isDpadKey), mainKeys = declared.keys.filter((k) => !isDpadKey(k));
    if (dpadKeys.length) {
      const pad = document.createElement('div');
      pad.id = 'dpad';
      for (const k of dpadKeys) pad.appendChild(touchKeyButton(k, 'pad-' + k.name.toLowerCase()));
      touchBox.appendChild(pad);
    }
    const buttons = document.createElement('div');
    buttons.id = 'buttons';
    for (const k of mainKeys) buttons.appendChild(touchKeyButton(k));
    if (declaredMore.keys.length) {
      const open = document.createElement('button');
      open.type = 'button';
      open.id = 'more-open';
      open.className = 'touchkey';
      open.textContent = 'More keys';
      open.setAttribute('aria-expanded', 'false');
      const panel = document.createElement('div');
      panel.id = 'more-keys';
      panel.hidden = true;
      for (const k of declaredMore.keys) panel.appendChild(touchKeyButton(k));
      open.addEventListener('click', () => {
        panel.hidden = !panel.hidden;
        open.setAttribute('aria-expanded', String(!panel.hidden));
      });
      buttons.appendChild(open);
      touchBox.appendChild(buttons);
      touchBox.appendChild(panel);
    } else {
      touchBox.appendChild(buttons);
    }
    const any = declared.keys.length + declaredMore.keys.length > 0;
    const toggle = document.getElementById('touch-toggle');
    // Shown at once on a touch screen; elsewhere a button opens them.
    const coarse = (navigator.maxTouchPoints || 0) > 0 || (window.matchMedia && matchMedia('(pointer: coarse)').matches);
    touchBox.hidden = !(any && coarse);
    toggle.hidden = !any;
    document.getElementById('about-touch').hidden = !any;
    toggle.addEventListener('click', () => {
      touchBox.hidden = !touchBox.hidden;
      layout();
    });
    // The page's list of keys, until the program gives its own; then how to type its Shifted ones.
    if (any) keysText.textContent = keysList(declared.keys, declaredMore.keys);
    document.getElementById('shift-notes').textContent = shiftNotes(declared.keys.concat(declaredMore.keys)).join('; ');
  }
  buildTouchControls();

  // Sound starts at the first touch too; a player with a gamepad alone is told to touch once.
  for (const type of ['pointerdown', 'pointerup', 'touchend']) window.addEventListener(type, () => startAudio(), true);
  const soundNote = document.getElementById('sound-note');
  window.addEventListener('gamepadconnected', () => {
    if (!audioRunning()) soundNote.hidden = false;
  });
  const hideSoundNote = () => {
    if (audioRunning()) soundNote.hidden = true;
  };
  for (const type of ['pointerup', 'keyup', 'touchend']) window.addEventListener(type, () => setTimeout(hideSoundNote, 100));

  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  document.getElementById('shot').addEventListener('click', screenshot);

  const page = {
    virtualClock: query.virtualClock,
    frames: 0,
    firstFrameMs: null,
    soundSamples: 0,  // samples handed to Web Audio, and the loudest of them
    soundPeak: 0,
    exitCode: null,
    runs: 0,          // runs started on this page: 1, and one more at each restart
    module: null,     // the running program's emscripten module
    filesSynced: 0,   // times the program's files were saved to the browser's storage
    draw(pixels, w, h, title) {
      if (canvas.width !== w || canvas.height !== h || !frame) {
        canvas.width = w;
        canvas.height = h;
        frame = new ImageData(w, h);
        layout();
      }
      // One picture kept for the canvas's size: each frame copies the program's pixels into it.
      frame.data.set(pixels);
      context.putImageData(frame, 0, 0);
      if (page.frames++ === 0) page.firstFrameMs = performance.now();
      if (modeText.textContent !== title) modeText.textContent = title;
      if (stateText.textContent !== 'running') stateText.textContent = 'running';
    },
    takeEvent() { return events.length ? events.shift() : null; },
    keys(text) { keysText.textContent = text; },
    ended(code) {
      if (page.exitCode !== null) return;
      page.exitCode = code;
      stateText.textContent = program + ' ended' + (code === 0 ? '' : ' with code ' + code) +
        (opensFile ? '; open a file to run it again' : '');
      if (fileInput) fileInput.disabled = false;
      // A page that opens files runs again on the next one.
      restartButton.hidden = opensFile;
      syncFiles();
    },
    audioOpen() { return !!(window.AudioContext || window.webkitAudioContext); },
    audioQueuedBytes() {
      if (!audioRunning()) return 0;
      return Math.max(0, Math.round((audioNext - audio.currentTime) * SAMPLE_RATE)) * 2;
    },
    audioQueue(samples) {
      if (!audioRunning() || samples.length === 0) return;
      const buffer = audio.createBuffer(1, samples.length, SAMPLE_RATE);
      const channel = buffer.getChannelData(0);
      for (let i = 0; i < samples.length; ++i) {
        channel[i] = samples[i] / 32768;
        page.soundPeak = Math.max(page.soundPeak, Math.abs(samples[i]));
      }
      page.soundSamples += samples.length;
      const source = audio.createBufferSource();
      source.buffer = buffer;
      source.connect(audio.destination);
      const at = Math.max(audioNext, audio.currentTime);
      source.start(at);
      audioNext = at + samples.length / SAMPLE_RATE;
      audioSources.push(source);
      source.onended = () => { audioSources = audioSources.filter((s) => s !== source); };
    },
    audioClear() {
      for (const s of audioSources) s.stop();
      audioSources = [];
      audioNext = 0;
    },
    audioClose() {},
  };
  window.kitPage = page;

  // `code` given: the run did not start, and this is its exit code, as natively.
  function fail(text, code) {
    stateText.textContent = code === undefined ? 'stopped' : program + ' did not start; reload the page to try again';
    // A run that stopped on its way may start again; a start refused would be refused again. A
    // page that opens files starts again on the next file, which it takes again from here.
    if (code === undefined && !opensFile) document.getElementById('restart').hidden = false;
    if (fileInput) fileInput.disabled = false;
    page.exitCode = page.exitCode === null ? (code === undefined ? -1 : code) : page.exitCode;
    say(text, true);
  }

  // A query the program would refuse stops the start, as a bad option does natively (code 2),
  // with every bad value said.
  for (const note of query.notes) say(program + ': ' + note, true);
  if (query.errors.length) {
    for (const error of query.errors) fail(program + ': ' + error, 2);
    return;
  }

  // The program's files (a high score written through the file layer) live in the browser's
  // storage from one visit to the next: IndexedDB mounted as the program's working folder,
  // loaded before it starts, saved after each file written and closed, at its end and when the
  // page is hidden or left. Without the storage (a private window) they last for the visit.
  // A run that wrote nothing saves nothing: its view of the files would drop those that
  // another tab of the page wrote since it started.
  let fileSyncing = false, fileSyncAgain = false, fileSyncTimer = null;
  function syncFiles() {
    const module = page.module;
    if (!module || !module.kitFilesMounted || !module.kitFilesChanged) return;
    if (fileSyncing) {
      fileSyncAgain = true;
      return;
    }
    module.kitFilesChanged = false;
    fileSyncing = true;
    module.FS.syncfs(false, (e) => {
      fileSyncing = false;
      if (e) {
        module.kitFilesChanged = true;
        say(program + ': cannot save its files in the browser: ' + (e.message || e), true);
      }
      if (!e) page.filesSynced++;
      if (fileSyncAgain) {
        fileSyncAgain = false;
        syncFiles();
      }
    });
  }
  const syncSoon = () => {
    if (page.module) page.module.kitFilesChanged = true;
    if (fileSyncTimer === null) fileSyncTimer = setTimeout(() => { fileSyncTimer = null; syncFiles(); }, 50);
  };
  window.addEventListener('pagehide', syncFiles);
  document.addEventListener('visibilitychange', () => { if (document.hidden) syncFiles(); });
  function mountFiles(module) {
    const FS = module.FS, IDBFS = FS.filesystems && FS.filesystems.IDBFS;
    FS.mkdir(FILES_DIR);
    if (!IDBFS || typeof indexedDB === 'undefined') {
      FS.chdir(FILES_DIR);
      return Promise.resolve();
    }
    FS.mount(IDBFS, {}, FILES_DIR);
    // A file closed after writing is saved soon after: the program's own close.
    const close = FS.close;
    FS.close = function (stream) {
      const wrote = stream && (stream.flags & 3) !== 0;
      const result = close.apply(this, arguments);
      if (wrote) syncSoon();
      return result;
    };
    for (const name of ['unlink', 'rename', 'rmdir']) {
      const f = FS[name];
      FS[name] = function () {
        const result = f.apply(this, arguments);
        syncSoon();
        return result;
      };
    }
    return new Promise((resolve) => FS.syncfs(true, (e) => {
      if (e) say(program + ': cannot read its files from the browser; they last for this visit only', true);
      else module.kitFilesMounted = true;
      FS.chdir(FILES_DIR);
      resolve();
    }));
  }

  // `files`: an OPENS_FILE page's files, each { name, bytes }, given first on the command line.
  function start(files) {
    page.runs++;
    const args = query.args.slice();
    let input = Promise.resolve(null);
    if (query.script !== null) {
      stateText.textContent = 'loading the script ' + printable(query.script);
      input = fetchScript(query.scriptUrl, query.script,
                          { fetch: window.fetch.bind(window), setTimeout: window.setTimeout.bind(window),
                            clearTimeout: window.clearTimeout.bind(window) })
        .then((bytes) => {
          if (stateText.textContent.startsWith('loading')) stateText.textContent = 'starting';
          return bytes;
        }, (e) => {
          fail(program + ': ' + e.message, 2);
          throw null;
        });
    }
    const named = (text) => (query.script === null ? text : namingTheUrl(text, query.script));
    Promise.all([input, createKitProgram({
      kitPage: page,
      noInitialRun: true,
      print: (text) => {
        say(named(text), false);
        if (opensFile) keysText.textContent += named(text) + '\n';
      },
      printErr: (text) => say(named(text), true),
      onAbort: (what) => fail(program + ' stopped: ' + what),
      // Every end of the program, also one before its first frame (a bad parameter). The
      // runtime's code is the one the program ends with: the host's word just before may not
      // know the code given to std::exit, which this C library does not tell its exit hooks.
      onExit: (code) => {
        if (page.exitCode !== code) page.exitCode = null;
        page.ended(code);
      },
    })]).then(([bytes, module]) => {
      page.module = module;
      if (bytes !== null) {
        module.FS.writeFile(SCRIPT_PATH, bytes);
        args.push('--script', SCRIPT_PATH);
      }
      if (files) {
        // The user's files, for this run only: no storage of the browser's is mounted.
        module.FS.mkdir(FILES_DIR);
        module.FS.chdir(FILES_DIR);
        for (const f of files) module.FS.writeFile(f.name, f.bytes);
        args.unshift(...files.map((f) => fileArgument(f.name)));
        module.callMain(args);
        return undefined;
      }
      return mountFiles(module).then(() => module.callMain(args));
    }).catch((e) => {
      // A script that could not be read is said already.
      if (e !== null) fail(String(e && e.message ? e.message : e));
    });
  }

  // An OPENS_FILE page: each file chosen or dropped while no run goes on starts one, afresh.
  async function openFiles(list) {
    if (!list || list.length === 0 || (page.exitCode === null && fileInput.disabled)) return;
    // A new run from here on, before the files are read.
    fileInput.disabled = true;
    page.exitCode = null;
    page.frames = 0;
    const files = [];
    for (const f of Array.from(list)) {
      try {
        files.push({ name: f.name, bytes: new Uint8Array(await f.arrayBuffer()) });
      } catch (e) {
        // A dropped folder, or a file gone since it was chosen.
        fail(program + ': ' + printable(f.name) + ': cannot be read: ' + (e && e.message ? e.message : e));
        fileInput.disabled = false;
        return;
      }
    }
    resetRun();
    keysText.textContent = '';
    start(files);
  }

  function offerFiles() {
    // The user's files are for the run only: nothing is kept in the browser's storage.
    document.getElementById('about-files').hidden = true;
    const label = document.createElement('label');
    label.textContent = 'File: ';
    fileInput = document.createElement('input');
    fileInput.type = 'file';
    fileInput.id = 'file';
    fileInput.addEventListener('change', () => {
      openFiles(fileInput.files);
      fileInput.value = '';
    });
    label.appendChild(fileInput);
    document.getElementById('bar').prepend(label);
    window.addEventListener('dragover', (e) => e.preventDefault());
    window.addEventListener('drop', (e) => {
      e.preventDefault();
      openFiles(e.dataTransfer && e.dataTransfer.files);
    });
    stateText.textContent = 'choose a file or drop it on the page';
  }

  // What a new run starts without: the last run's queue, the keys fingers and pads held, its
  // sound; the last picture stays until the first new frame.
  function resetRun() {
    events.length = 0;
    forgetTouchKeys();
    padsQueued.clear();
    page.audioClear();
    page.exitCode = null;
    page.frames = 0;
    page.firstFrameMs = null;
    messages.textContent = '';
    stateText.textContent = 'starting';
  }

  // Again from its start, without a reload: a new instance of the program. (A page that opens
  // files runs again on the next file instead.)
  const restartButton = document.getElementById('restart');
  function restart() {
    if (page.exitCode === null || opensFile) return;
    restartButton.hidden = true;
    resetRun();
    start();
  }
  restartButton.addEventListener('click', restart);

  const loader = document.createElement('script');
  loader.src = program + '.js';
  loader.onload = opensFile ? offerFiles : () => start(null);
  loader.onerror = () => fail(program + ': cannot load ' + program + '.js');
  document.head.appendChild(loader);
})();
