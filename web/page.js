// The page of a program on the kit: it loads the program (<name>.js and <name>.wasm, built by
// emscripten), draws its frames into the canvas, hands it the keyboard, the mouse and the
// wheel, and plays its speaker. The program calls in through Module.kitPage (this file's
// `page`); the page never calls into the program while it runs, it only queues events that the
// program takes at its safe points.
//
// Query parameters, for reproducible runs: seed=N, frames=N, script=URL (an input script, as
// --script takes), clock=virtual (no pacing: as fast as the browser runs it), stats (--stats:
// the run's pacing among the messages at its end).
(function () {
  'use strict';
  const program = document.currentScript.dataset.program;
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const context = canvas.getContext('2d', { alpha: false });
  const messages = document.getElementById('messages');
  const stateText = document.getElementById('state');
  const modeText = document.getElementById('mode');
  const keysText = document.getElementById('keys');
  const SAMPLE_RATE = 48000;

  const events = [];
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
  function layout() {
    const w = stage.clientWidth, h = stage.clientHeight;
    const width = Math.min(w, Math.floor(h * 4 / 3));
    canvas.style.width = width + 'px';
    canvas.style.height = Math.floor(width * 3 / 4) + 'px';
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
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((e.clientX - r.left) * canvas.width / r.width);
    const y = Math.floor((e.clientY - r.top) * canvas.height / r.height);
    return { x: Math.max(0, Math.min(canvas.width - 1, x)), y: Math.max(0, Math.min(canvas.height - 1, y)),
             w: canvas.width, h: canvas.height };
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

  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  document.getElementById('shot').addEventListener('click', screenshot);

  const page = {
    virtualClock: params.get('clock') === 'virtual',
    frames: 0,
    firstFrameMs: null,
    soundSamples: 0,  // samples handed to Web Audio, and the loudest of them
    soundPeak: 0,
    exitCode: null,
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
      stateText.textContent = program + ' ended' + (code === 0 ? '' : ' with code ' + code) + '; reload the page to run it again';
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

  const args = [];
  for (const name of ['seed', 'frames']) {
    if (params.has(name)) args.push('--' + name, params.get(name));
  }
  if (params.has('stats')) args.push('--stats');

  function fail(text) {
    stateText.textContent = 'stopped';
    page.exitCode = page.exitCode === null ? -1 : page.exitCode;
    say(text, true);
  }

  function start() {
    const script = params.get('script');
    const input = script === null ? Promise.resolve(null) : fetch(script).then((r) => {
      if (!r.ok) throw new Error('cannot read the script ' + script + ': HTTP ' + r.status);
      return r.text();
    });
    Promise.all([input, createKitProgram({
      kitPage: page,
      noInitialRun: true,
      print: (text) => say(text, false),
      printErr: (text) => say(text, true),
      onAbort: (what) => fail(program + ' stopped: ' + what),
      // Every end of the program, also one before its first frame (a bad parameter).
      onExit: (code) => page.ended(code),
    })]).then(([text, module]) => {
      if (text !== null) {
        module.FS.writeFile('/input-script.txt', text);
        args.push('--script', '/input-script.txt');
      }
      module.callMain(args);
    }).catch((e) => fail(String(e && e.message ? e.message : e)));
  }

  const loader = document.createElement('script');
  loader.src = program + '.js';
  loader.onload = start;
  loader.onerror = () => fail('cannot load ' + program + '.js');
  document.head.appendChild(loader);
})();
