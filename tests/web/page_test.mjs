// The web build's page in headless Chromium: it loads and runs, its pictures are the native
// program's pixel for pixel (a seeded run, a replayed input script), and real key and mouse
// events act as in the window. Run by tools/web-tests, which names the builds:
//   Q7_NATIVE   the native q7, for the reference pictures
//   Q7_PAGE     the folder of q7's page (web/ of the web build)
//   CAVERN_PAGE, CAVERN_NATIVE  the example game's page folder and native build (optional)
//   TILED_PAGE, TILED_NATIVE    the same of the Tiled example, art imported at build time (optional)
//   VIEW_PAGE, VIEW_NATIVE, IMPORT_NATIVE  modexkit-view's page folder, the native viewer and
//               importer (optional)
//   CHROMIUM    the browser (default /usr/bin/chromium)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { readPng } from './png.mjs';
import { importViewFiles } from './view_files.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const native = process.env.Q7_NATIVE;
const pageDir = process.env.Q7_PAGE;
if (!native || !pageDir) throw new Error('Q7_NATIVE and Q7_PAGE name the native q7 and the page folder');

const work = mkdtempSync(join(tmpdir(), 'q7-web-test-'));
let server, browser, base;
let failed = false;

// Serves a copy of the page with the test's own input scripts beside it.
before(async () => {
  cpSync(pageDir, join(work, 'site'), { recursive: true });
  server = spawn(process.execPath, [join(here, '..', '..', 'tools', 'serve-web.mjs'), join(work, 'site'), '0'],
                 { stdio: ['ignore', 'pipe', 'inherit'] });
  base = await new Promise((resolve, reject) => {
    server.stdout.once('data', (d) => resolve(String(d).trim()));
    server.once('exit', (code) => reject(new Error(`the server ended with ${code}`)));
  });
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // Chromium refuses to start as root with its sandbox; everyone else keeps it.
    args: [...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
           `--user-data-dir=${join(work, 'profile')}`],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill();
  if (failed) console.log(`# the test's files are kept in ${work}`);
  else rmSync(work, { recursive: true, force: true });
});

function check(name, options, body) {
  if (!body) [options, body] = [{}, options];
  test(name, options, async (t) => {
    try {
      await body(t);
    } catch (e) {
      failed = true;
      throw e;
    }
  });
}

async function open(query, path = '') {
  const page = await browser.newPage();
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push(`page error: ${e.message}`));
  await page.setViewport({ width: 1000, height: 900 });
  await page.goto(`${base}${path}?${query}`, { waitUntil: 'load' });
  page.log = log;
  return page;
}

const waitFor = (page, fn, arg, timeout = 60000) => page.waitForFunction(fn, { timeout, polling: 20 }, arg);

// The canvas's pixels as RGB.
async function canvasRgb(page) {
  const { width, height, data } = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < px.length; i += 4) s += String.fromCharCode(px[i], px[i + 1], px[i + 2]);
    return { width: c.width, height: c.height, data: btoa(s) };
  });
  return { width, height, rgb: Buffer.from(data, 'base64') };
}

function nativeShot(args, name) {
  const png = join(work, name);
  execFileSync(native, ['--headless', ...args, '--screenshot', png], { stdio: ['ignore', 'ignore', 'inherit'] });
  return readPng(png);
}

function assertSamePicture(actual, expected, what) {
  assert.equal(`${actual.width}x${actual.height}`, `${expected.width}x${expected.height}`, `${what}: size`);
  let differ = 0;
  for (let i = 0; i < actual.rgb.length; i += 3)
    if (actual.rgb[i] !== expected.rgb[i] || actual.rgb[i + 1] !== expected.rgb[i + 1] || actual.rgb[i + 2] !== expected.rgb[i + 2]) ++differ;
  assert.equal(differ, 0, `${what}: ${differ} pixels differ from the native picture`);
}

function region(picture, x0, y0, w, h) {
  const out = Buffer.alloc(w * h * 3);
  for (let y = 0; y < h; ++y) picture.rgb.copy(out, y * w * 3, ((y0 + y) * picture.width + x0) * 3, ((y0 + y) * picture.width + x0 + w) * 3);
  return out;
}

check('a seeded run on the virtual clock ends on the native headless picture', async () => {
  const started = Date.now();
  const page = await open('seed=1&frames=600&clock=virtual');
  await waitFor(page, () => window.kitPage && window.kitPage.exitCode !== null);
  const state = await page.evaluate(() => ({ code: kitPage.exitCode, frames: kitPage.frames, first: kitPage.firstFrameMs }));
  assert.equal(state.code, 0, page.log.join('\n'));
  console.log(`# page load to first frame ${state.first.toFixed(0)} ms; 600 frames on the virtual clock in ${Date.now() - started} ms`);
  assertSamePicture(await canvasRgb(page), nativeShot(['--seed', '1', '--frames', '600'], 'seed1.png'), 'seed 1, 600 frames');
  await page.close();
});

check('an input script replayed in the page gives the native replay\'s picture', async () => {
  // Keys with Shift, a mode change, the mouse setting a block with Ctrl held, a wheel turn.
  const script = [
    '0 seed 7', '0 clock 08:30:00.00', '100 key End', '400 key F10', '700 mouse 200 150',
    '800 down Ctrl', '820 mouse 200 150 left', '900 mouse 200 150', '920 up Ctrl', '1000 key Shift+F3',
    '1200 key PageDown', '1400 key g', '1600 mouse 120 90', '2000 end',
  ].join('\n') + '\n';
  writeFileSync(join(work, 'site', 'input.txt'), script);
  writeFileSync(join(work, 'input.txt'), script);
  const page = await open('script=input.txt&clock=virtual');
  await waitFor(page, () => window.kitPage && window.kitPage.exitCode !== null);
  assert.equal(await page.evaluate(() => kitPage.exitCode), 0, page.log.join('\n'));
  assertSamePicture(await canvasRgb(page), nativeShot(['--script', join(work, 'input.txt')], 'replay.png'), 'replayed script');
  await page.close();
});

const messagesOf = (page) => page.$eval('#messages', (e) => e.textContent);
const ended = (page, timeout = 20000) => waitFor(page, () => window.kitPage && window.kitPage.exitCode !== null, undefined, timeout);

// Each query a table row: the page either starts the run (good values, the limits just inside)
// or says every bad value and starts nothing, with the native code of a bad option.
check('every query parameter: good values and limits run, each bad value is said and nothing starts', async () => {
  // `stats` says the frames shown; the seed at its limit gives the native picture of that seed.
  const good = [
    { query: 'seed=0&frames=1&clock=virtual&stats', frames: 1 },
    { query: 'seed=4294967295&frames=1&clock=virtual&stats', frames: 1, native: ['--seed', '4294967295', '--frames', '1'] },
    { query: 'seed=007&frames=2&clock=virtual&stats=', frames: 2, native: ['--seed', '7', '--frames', '2'] },
    // A name the page does not know is said; the run goes on without it.
    { query: 'frames=1&clock=virtual&Seed=5&stats', frames: 1, note: /^q7: the page takes no parameter "Seed" .*left alone$/ },
  ];
  for (const row of good) {
    const page = await open(row.query);
    await ended(page);
    const text = await messagesOf(page);
    assert.equal(await page.evaluate(() => kitPage.exitCode), 0, `${row.query}: ${text} ${page.log.join('\n')}`);
    assert.match(text, new RegExp(`^q7: stats: frames shown: ${row.frames}$`, 'm'), row.query);
    const others = text.trimEnd().split('\n').filter((l) => !l.startsWith('q7: stats: '));
    assert.deepEqual(others.map((l) => row.note && row.note.test(l)), row.note ? [true] : [], `${row.query}: ${text}`);
    if (row.native) assertSamePicture(await canvasRgb(page), nativeShot(row.native, 'limit.png'), row.query);
    await page.close();
  }
  // The largest frame count is taken: the run starts and goes on.
  let page = await open('frames=1000000000&clock=virtual');
  await waitFor(page, () => window.kitPage.frames > 2, undefined, 20000);
  assert.equal(await page.evaluate(() => kitPage.exitCode), null);
  assert.equal(await messagesOf(page), '');
  await page.close();

  const seed = /q7: seed needs a number 0\.\.4294967295, not /;
  const frames = /q7: frames needs a positive number of frames, at most 1000000000, not /;
  const clock = /q7: clock takes only virtual .*, not /;
  const bad = [
    ['seed=-1', [seed]], ['seed=4294967296', [seed]], ['seed=1e3', [seed]], ['seed=', [seed]], ['seed= 1', [seed]],
    ['seed=1&seed=2', [/q7: seed is given more than once/]],
    ['frames=0', [frames]], ['frames=1000000001', [frames]], ['frames=many', [/not "many"/]], ['frames=1.5', [frames]],
    ['frames=+1', [frames]], ['frames', [frames]],
    ['clock=foo', [/not "foo"/]], ['clock=', [clock]], ['clock=Virtual', [clock]], ['clock=virtual&clock=virtual', [/clock is given more than once/]],
    ['stats=1', [/q7: stats takes no value \(stats, not stats=1\)/]], ['stats&stats', [/stats is given more than once/]],
    ['script=', [/q7: script needs a URL$/m]], ['script=http://[', [/q7: script needs a URL, not "http:\/\/\["/]],
    // A value that would split the message is shown as its bytes; a long one is cut.
    ['seed=1%0A2', [/not "1\\x0A2"/]], [`seed=${'9'.repeat(40)}`, [/not "9{32}"\.\.\. \(40 characters\)/]],
    // Every bad value at once, each in its line.
    ['seed=x&frames=0&clock=foo&stats=no&script=', [seed, frames, clock, /stats takes no value/, /script needs a URL/]],
  ];
  for (const [query, says] of bad) {
    page = await open(query);
    await ended(page);
    const state = await page.evaluate(() => ({ code: kitPage.exitCode, frames: kitPage.frames, state: document.getElementById('state').textContent }));
    const lines = (await messagesOf(page)).trimEnd().split('\n');
    assert.equal(state.code, 2, query);
    assert.equal(state.frames, 0, query);
    assert.match(state.state, /q7 did not start/, query);
    assert.equal(lines.length, says.length, `${query}: ${lines.join(' | ')}`);
    says.forEach((re, i) => assert.match(lines[i], re, query));
    await page.close();
  }
});

// The in-test server for what a static one cannot do: a response that never ends, answered to
// any origin.
let endless, endlessBase;
const endlessSockets = new Set();
before(async () => {
  endless = createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/plain', 'Access-Control-Allow-Origin': '*' });
    response.write('0 seed 1\n');
  });
  endless.on('connection', (s) => { endlessSockets.add(s); s.on('close', () => endlessSockets.delete(s)); });
  await new Promise((r) => endless.listen(0, '127.0.0.1', r));
  endlessBase = `http://127.0.0.1:${endless.address().port}`;
});
after(() => {
  for (const s of endlessSockets) s.destroy();
  if (endless) endless.close();
});

// A port nobody listens on: a network failure.
async function closedPort() {
  const s = createServer();
  await new Promise((r) => s.listen(0, '127.0.0.1', r));
  const port = s.address().port;
  await new Promise((r) => s.close(r));
  return port;
}

// The page gives up on a script after the time docs/web.md names (30 seconds); the test's page
// counts that one timer thirty times faster, so that the test need not wait it out.
const SCRIPT_TIMEOUT_MS = 30000;
const fastScriptTimeout = (page) => page.evaluateOnNewDocument((ms) => {
  const setTimer = window.setTimeout;
  window.setTimeout = (f, delay, ...rest) => setTimer(f, delay === ms ? ms / 30 : delay, ...rest);
}, SCRIPT_TIMEOUT_MS);

check('a script that cannot be read is said with its URL, for every kind of failure', async () => {
  const site = join(work, 'site');
  writeFileSync(join(site, 'bad-line.txt'), '0 seed 1\n100 hop\n');
  writeFileSync(join(site, 'latin1.txt'), Buffer.from('0 seed 1\n# caf\xE9\n100 end\n', 'latin1'));
  writeFileSync(join(site, 'large.txt'), Buffer.alloc(4 * 1024 * 1024 + 1, '#'));
  const port = await closedPort();
  const rows = [
    { what: 'a network failure', script: `http://127.0.0.1:${port}/s.txt`,
      says: new RegExp(`^q7: cannot read script http://127\\.0\\.0\\.1:${port}/s\\.txt: Failed to fetch`) },
    { what: 'HTTP 404', script: 'missing.txt', says: /^q7: cannot read script missing\.txt: HTTP 404/ },
    { what: 'HTTP 404 of a name with a line break', script: 'missing%0A.txt', says: /^q7: cannot read script missing\\x0A\.txt: HTTP 404/ },
    { what: 'a bad line', script: 'bad-line.txt', says: /^q7: script bad-line\.txt, line 2: unknown action "hop"$/ },
    // The page hands the program the bytes: it refuses them as it does natively.
    { what: 'a Latin-1 byte in a comment', script: 'latin1.txt',
      says: /^q7: script latin1\.txt, line 2: bytes that are not UTF-8 text at column 6$/ },
    { what: 'a script above 4 MiB', script: 'large.txt', says: /^q7: script large\.txt is larger than 4 MiB$/ },
    { what: 'a response that never ends', script: `${endlessBase}/endless.txt`, loading: true,
      says: new RegExp(`^q7: cannot read script ${endlessBase.replace(/\./g, '\\.')}/endless\\.txt: no whole answer in 30 seconds$`) },
  ];
  for (const row of rows) {
    const page = await browser.newPage();
    page.log = [];
    page.on('console', (m) => page.log.push(m.text()));
    await fastScriptTimeout(page);
    await page.goto(`${base}?script=${row.script.includes('%') ? row.script : encodeURIComponent(row.script)}`, { waitUntil: 'load' });
    if (row.loading) {
      assert.match(await page.$eval('#state', (e) => e.textContent), /^loading the script http:/, row.what);
      assert.equal(await messagesOf(page), '', row.what);
    }
    await ended(page);
    const text = (await messagesOf(page)).trimEnd();
    assert.equal(await page.evaluate(() => kitPage.exitCode), 2, `${row.what}: ${text}`);
    assert.match(text, row.says, row.what);
    assert.equal(text.split('\n').length, 1, `${row.what}: one line: ${text}`);
    assert.doesNotMatch(text, /input-script/, row.what);
    await page.close();
  }
});

// The bytes reach the program as the server sent them: UTF-8 is taken as it is natively, with a
// byte order mark and CR LF line ends; exactly 4 MiB is taken.
check('a script\'s bytes reach the program as they were sent', async () => {
  const site = join(work, 'site');
  const atLimit = Buffer.alloc(4 * 1024 * 1024, '#');
  Buffer.from('0 seed 1\n').copy(atLimit);
  Buffer.from('\n100 end\n').copy(atLimit, atLimit.length - 9);
  const files = {
    'utf8.txt': Buffer.from('0 seed 1\n# café, ü\n100 end\n', 'utf8'),
    'bom-crlf.txt': Buffer.from('\uFEFF0 seed 1\r\n# caf\u00E9\r\n100 end\r\n', 'utf8'),
    'at-limit.txt': atLimit,
  };
  for (const [name, bytes] of Object.entries(files)) {
    writeFileSync(join(site, name), bytes);
    const page = await open(`script=${name}&clock=virtual`);
    await ended(page, 60000);
    const text = await messagesOf(page);
    assert.equal(await page.evaluate(() => kitPage.exitCode), 0, `${name}: ${text}`);
    assert.equal(text, '', name);
    await page.close();
  }
});

check('real keys and mouse act as in the window: F10, the help screen and back, a block click, Escape', async () => {
  const page = await open('seed=3');
  await waitFor(page, () => window.kitPage && window.kitPage.frames > 20);
  const mode = () => page.$eval('#mode', (e) => e.textContent);

  // The program runs at the mode's refresh, paced by the browser's clock.
  const f0 = await page.evaluate(() => kitPage.frames);
  await new Promise((r) => setTimeout(r, 2000));
  const rate = ((await page.evaluate(() => kitPage.frames)) - f0) / 2;
  console.log(`# real-time frame rate in headless Chromium: ${rate.toFixed(1)} frames per second at ${await mode()}`);
  // Wide bounds: a busy machine slows the browser, but an unpaced or stalled program is far outside.
  assert.ok(rate > 20 && rate < 90, `${rate} frames per second at 70 Hz`);

  await page.keyboard.press('F10');
  await waitFor(page, () => document.getElementById('screen').width === 400, undefined, 10000);
  assert.match(await mode(), /^400x300/);

  // ^ is Shift+6 on the browser's US keyboard: the help screen, in the 320x200 linear mode.
  await page.keyboard.down('Shift');
  await page.keyboard.press('Digit6');
  await page.keyboard.up('Shift');
  await waitFor(page, () => document.getElementById('screen').width === 320, undefined, 10000);
  await new Promise((r) => setTimeout(r, 300));
  // The help screen stays until a key: the native run's shot is taken while it is shown.
  nativeShot(['--script', writeScript('help.txt', `50 key F10\n300 key ^\n600 shot ${join(work, 'help.png')}\n700 end\n`)], 'help-end.png');
  const help = readPng(join(work, 'help.png'));
  assertSamePicture(await canvasRgb(page), help, 'the help screen');
  await page.keyboard.press('Space');
  await waitFor(page, () => document.getElementById('screen').width === 400, undefined, 10000);

  // The actual block sits in the bottom left corner; a left click on it steps it by one.
  const at = async (x, y) => page.evaluate(([x, y]) => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return [r.left + (x + 0.5) * r.width / 400, r.top + (y + 0.5) * r.height / 300];
  }, [x, y]);
  const away = await at(200, 100);
  await page.mouse.move(...away);
  await new Promise((r) => setTimeout(r, 200));
  const before = region(await canvasRgb(page), 0, 284, 16, 16);
  await page.mouse.move(...(await at(8, 292)));
  await page.mouse.down();
  await new Promise((r) => setTimeout(r, 100));
  await page.mouse.up();
  await page.mouse.move(...away);
  await new Promise((r) => setTimeout(r, 300));
  const afterClick = region(await canvasRgb(page), 0, 284, 16, 16);
  const clicked = nativeShot(['--script', writeScript('click.txt',
    '50 key F10\n300 mouse 8 292\n400 mouse 8 292 left\n500 mouse 8 292\n600 mouse 200 100\n900 end\n')], 'click.png');
  const unclicked = nativeShot(['--script', writeScript('noclick.txt', '50 key F10\n600 mouse 200 100\n900 end\n')], 'noclick.png');
  assert.ok(before.equals(region(unclicked, 0, 284, 16, 16)), 'the actual block before the click is the first');
  assert.ok(afterClick.equals(region(clicked, 0, 284, 16, 16)), 'a left click on the actual block steps it as in the window');
  // The right button is the mouse driver's too: a right click steps the block back.
  await page.mouse.move(...(await at(8, 292)));
  await page.mouse.down({ button: 'right' });
  await new Promise((r) => setTimeout(r, 100));
  await page.mouse.up({ button: 'right' });
  await page.mouse.move(...away);
  await new Promise((r) => setTimeout(r, 300));
  const backAgain = nativeShot(['--script', writeScript('rightclick.txt',
    '50 key F10\n300 mouse 8 292\n400 mouse 8 292 left\n500 mouse 8 292\n600 mouse 8 292 right\n700 mouse 8 292\n' +
    '800 mouse 200 100\n900 end\n')], 'rightclick.png');
  assert.ok(region(await canvasRgb(page), 0, 284, 16, 16).equals(region(backAgain, 0, 284, 16, 16)),
            'a right click on the actual block steps it back as in the window');
  assert.ok(!region(backAgain, 0, 284, 16, 16).equals(region(clicked, 0, 284, 16, 16)), 'the right click changed the block');

  // A page of one's own may style the canvas: a border, padding and a transform move the picture
  // within the element, and a click still lands on the pixel under it.
  await page.addStyleTag({ content: '#screen { border: 30px solid #444; padding: 20px 40px; transform: scale(0.8); }' });
  await new Promise((r) => setTimeout(r, 100));
  const styledAt = async (x, y) => page.evaluate(([x, y]) => {
    const c = document.getElementById('screen');
    const r = c.getBoundingClientRect();
    const s = r.width / c.offsetWidth;
    const left = r.left + (30 + 40) * s, top = r.top + (30 + 20) * s;
    const width = r.width - (2 * 30 + 2 * 40) * s, height = r.height - (2 * 30 + 2 * 20) * s;
    return [left + (x + 0.5) * width / 400, top + (y + 0.5) * height / 300];
  }, [x, y]);
  await page.mouse.move(...(await styledAt(8, 292)));
  await page.mouse.down();
  await new Promise((r) => setTimeout(r, 100));
  await page.mouse.up();
  await page.mouse.move(...(await styledAt(200, 100)));
  await new Promise((r) => setTimeout(r, 300));
  assert.ok(region(await canvasRgb(page), 0, 284, 16, 16).equals(region(clicked, 0, 284, 16, 16)),
            'a left click on the styled canvas\'s actual block steps it again');

  // F12 downloads the frame as a PNG: the canvas's own pixels.
  const downloads = join(work, 'downloads');
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.keyboard.press('F12');
  const shown = await canvasRgb(page);
  const file = join(downloads, 'q7-shot-000.png');
  for (let i = 0; i < 100 && !existsSync(file); ++i) await new Promise((r) => setTimeout(r, 50));
  assert.ok(existsSync(file), 'F12 downloaded q7-shot-000.png');
  const downloaded = readPng(file);
  assert.equal(`${downloaded.width}x${downloaded.height}`, `${shown.width}x${shown.height}`, 'the screenshot is at the native size');

  await page.keyboard.press('Escape');
  await waitFor(page, () => window.kitPage.exitCode !== null, undefined, 10000);
  assert.equal(await page.evaluate(() => kitPage.exitCode), 0);
  assert.match(await page.$eval('#state', (e) => e.textContent), /ended/);
  await page.close();
});

function writeScript(name, text) {
  const path = join(work, name);
  writeFileSync(path, text);
  return path;
}

// A game of one's own, built as a page from the installed web kit: its steering script ends on
// the native game's last picture, score bar included.
const cavernPage = process.env.CAVERN_PAGE, cavernNative = process.env.CAVERN_NATIVE;
check('the example game\'s page steers to the same score as the native game', { skip: !cavernPage && 'no CAVERN_PAGE' }, async () => {
  cpSync(cavernPage, join(work, 'site', 'cavern'), { recursive: true });
  cpSync(join(here, '..', '..', 'examples', 'cavern', 'steer.txt'), join(work, 'site', 'cavern', 'steer.txt'));
  const page = await open('seed=5&script=steer.txt&clock=virtual', 'cavern/');
  // A key of the user's own (Shift, which steers nothing) lets the page start its sound.
  await page.keyboard.press('Shift');
  await waitFor(page, () => window.kitPage && window.kitPage.exitCode !== null);
  // The gem's beep reached Web Audio.
  const sound = await page.evaluate(() => ({ samples: kitPage.soundSamples, peak: kitPage.soundPeak }));
  assert.ok(sound.samples > 0 && sound.peak > 1000, `the beep through Web Audio: ${JSON.stringify(sound)}`);
  assert.equal(await page.evaluate(() => kitPage.exitCode), 0, page.log.join('\n'));
  const shot = join(work, 'cavern.png');
  execFileSync(cavernNative, ['--headless', '--seed', '5', '--script', join(here, '..', '..', 'examples', 'cavern', 'steer.txt'),
                              '--screenshot', shot], { cwd: work, stdio: ['ignore', 'ignore', 'inherit'] });
  assertSamePicture(await canvasRgb(page), readPng(shot), 'the game\'s last picture');
  await page.close();
});

// The Tiled example's page, built through the same CMakeLists as the native game with the
// importer the web kit found: its walk ends on the native game's last picture.
const tiledPage = process.env.TILED_PAGE, tiledNative = process.env.TILED_NATIVE;
check('the Tiled example\'s page walks to the same picture as the native game', { skip: !tiledPage && 'no TILED_PAGE' }, async () => {
  const walk = join(here, '..', '..', 'examples', 'tiled-game', 'walk.txt');
  cpSync(tiledPage, join(work, 'site', 'tiled'), { recursive: true });
  cpSync(walk, join(work, 'site', 'tiled', 'walk.txt'));
  const page = await open('script=walk.txt&clock=virtual', 'tiled/');
  await waitFor(page, () => window.kitPage && window.kitPage.exitCode !== null);
  assert.equal(await page.evaluate(() => kitPage.exitCode), 0, page.log.join('\n'));
  const shot = join(work, 'tiled.png');
  execFileSync(tiledNative, ['--headless', '--script', walk, '--screenshot', shot],
               { cwd: work, stdio: ['ignore', 'ignore', 'inherit'] });
  assertSamePicture(await canvasRgb(page), readPng(shot), 'the walk\'s last picture');
  await page.close();
});

// modexkit-view's page, as the web kit installs it: a file chosen in its file input shows as the
// native viewer shows it; a file dropped on the page after the end starts it afresh, refused
// with the native viewer's line and exit code, and so are two files dropped at once.
const viewPage = process.env.VIEW_PAGE, viewNative = process.env.VIEW_NATIVE, viewImport = process.env.IMPORT_NATIVE;
check('the viewer\'s page opens a chosen or dropped file as the native viewer does', { skip: !viewPage && 'no VIEW_PAGE' }, async () => {
  cpSync(viewPage, join(work, 'site', 'view'), { recursive: true });
  const files = join(work, 'view-files');
  importViewFiles(viewImport, files);
  const page = await open('frames=3&clock=virtual', 'view/');
  await waitFor(page, () => document.getElementById('file') !== null);
  assert.equal(await page.evaluate(() => kitPage.frames), 0, 'nothing runs before a file is chosen');
  await (await page.$('#file')).uploadFile(join(files, 'level.mxi'));
  await ended(page);
  assert.equal(await page.evaluate(() => kitPage.exitCode), 0, page.log.join('\n'));
  assert.equal(await messagesOf(page), '');
  const shot = join(work, 'view.png');
  const keys = execFileSync(viewNative, ['level.mxi', '--headless', '--frames', '3', '--screenshot', shot],
                            { cwd: files, encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
  assertSamePicture(await canvasRgb(page), readPng(shot), 'level.mxi in the page');
  assert.equal(await page.$eval('#keys', (e) => e.textContent), keys);

  const drop = (names) => page.evaluate((list) => {
    const data = new DataTransfer();
    for (const f of list) data.items.add(new File([Uint8Array.from(atob(f.bytes), (c) => c.charCodeAt(0))], f.name));
    document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, names.map((name) => ({ name, bytes: readFileSync(join(files, name)).toString('base64') })));
  for (const names of [['junk.mxi'], ['nolevel.mxi'], ['level.mxi', 'junk.mxi']]) {
    await drop(names);
    await waitFor(page, () => kitPage.exitCode !== null && !document.getElementById('file').disabled);
    let native = { status: 0, stderr: '' };
    try {
      execFileSync(viewNative, [...names, '--headless', '--frames', '3'], { cwd: files, encoding: 'utf8', stdio: ['ignore', 'ignore', 'pipe'] });
    } catch (e) {
      native = e;
    }
    assert.notEqual(native.status, 0, names.join(' '));
    assert.equal(await page.evaluate(() => kitPage.exitCode), native.status, names.join(' '));
    assert.equal(await messagesOf(page), native.stderr, names.join(' '));
  }
  await page.close();
});

// A pad through the Gamepad API, stubbed: the page polls it each animation frame and the program
// maps its standard-mapping buttons to keys as the window does (A Space, B Escape).
check('a gamepad presses keys: A leaves the help screen as Space does, B ends the program as Escape', async () => {
  const page = await browser.newPage();
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push(`page error: ${e.message}`));
  await page.evaluateOnNewDocument(() => {
    const pad = { index: 0, id: 'stub pad', connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
                  buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
    window.stubPad = pad;
    window.padPolls = 0;
    navigator.getGamepads = () => { ++window.padPolls; return [pad, null, null, null]; };
  });
  await page.setViewport({ width: 1000, height: 900 });
  await page.goto(`${base}?seed=3`, { waitUntil: 'load' });
  await waitFor(page, () => window.kitPage && window.kitPage.frames > 20);
  const width = (w) => waitFor(page, (w) => document.getElementById('screen').width === w, w, 10000);
  const button = (i, down) => page.evaluate(([i, down]) => {
    stubPad.buttons[i] = { pressed: down, value: down ? 1 : 0 };
  }, [i, down]);
  const frames = async (n) => {
    const at = await page.evaluate(() => kitPage.frames);
    await waitFor(page, (at) => kitPage.frames >= at, at + n, 10000);
  };
  await page.keyboard.press('F10');
  await width(400);
  await page.keyboard.down('Shift');
  await page.keyboard.press('Digit6');
  await page.keyboard.up('Shift');
  await width(320);
  assert.ok(await page.evaluate(() => window.padPolls > 10), 'the page polls the pads');
  // Held for a while, A is one Space: the help screen goes, and nothing else follows it.
  await button(0, true);
  await width(400);
  await frames(30);
  await button(0, false);
  await frames(5);
  await button(1, true);
  await waitFor(page, () => window.kitPage.exitCode !== null, undefined, 10000);
  assert.equal(await page.evaluate(() => kitPage.exitCode), 0, log.join('\n'));
  await page.close();
});

// A phone: 390x844 CSS pixels, touch, the mobile viewport.
async function openPhone(query, path = '') {
  const page = await browser.newPage();
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push(`page error: ${e.message}`));
  await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
  await page.goto(`${base}${path}?${query}`, { waitUntil: 'load' });
  page.log = log;
  // The events the program takes from the page, in order, as the page queued them.
  await page.evaluate(() => {
    window.takenEvents = [];
    const take = kitPage.takeEvent;
    kitPage.takeEvent = () => {
      const e = take();
      if (e && e.type !== 3 && e.type !== 4) window.takenEvents.push(e);
      return e;
    };
  });
  return page;
}

const centreOf = (page, selector) => page.$eval(selector, (e) => {
  e.scrollIntoView({ block: 'center' });
  const r = e.getBoundingClientRect();
  return [r.left + r.width / 2, r.top + r.height / 2];
});
const keyButton = (name) => `.touchkey[data-key="${name.replace(/["\\]/g, '\\$&')}"]`;
const tapKey = async (page, name) => page.touchscreen.tap(...(await centreOf(page, keyButton(name))));
const takenKeys = (page) => page.evaluate(() => window.takenEvents.map((e) => e.type === 6 ? 'release all'
  : `${e.type === 1 ? 'down' : 'up'} ${e.code} ${JSON.stringify(e.key)}${e.shift ? ' shift' : ''}${e.ctrl ? ' ctrl' : ''}${e.alt ? ' alt' : ''}`));
const untilTaken = (page, n) => waitFor(page, (n) => window.takenEvents.length >= n, n, 10000);
const clearTaken = (page) => page.evaluate(() => { window.takenEvents.length = 0; });

check('on a phone the picture fills the width and the touch controls play q7 as its keys do', async () => {
  const page = await openPhone('seed=3');
  await waitFor(page, () => window.kitPage && window.kitPage.frames > 5);
  // The canvas is the viewport's width at 4:3, in a stage no taller than it.
  const box = await page.evaluate(() => {
    const c = document.getElementById('screen').getBoundingClientRect(), s = document.getElementById('stage').getBoundingClientRect();
    return { cw: c.width, ch: c.height, sw: s.width, sh: s.height, vw: window.innerWidth, touch: !document.getElementById('touch').hidden };
  });
  assert.deepEqual([box.cw, Math.round(box.ch), box.sw, Math.round(box.sh), box.vw], [390, 292, 390, 292, 390], JSON.stringify(box));
  assert.ok(box.touch, 'the touch controls are shown on a touch screen');

  // A tap on F10 is the key F10: the 400x300 mode.
  await tapKey(page, 'F10');
  await waitFor(page, () => document.getElementById('screen').width === 400, undefined, 10000);
  assert.deepEqual(await takenKeys(page), ['down F10 "F10"', 'up F10 "F10"']);

  // The help button sends what a US keyboard sends for ^: Shift, 6 with Shift held, and back.
  await clearTaken(page);
  await tapKey(page, '^');
  await waitFor(page, () => document.getElementById('screen').width === 320, undefined, 10000);
  const byTouch = await takenKeys(page);
  await clearTaken(page);
  await page.keyboard.down('Shift');
  await page.keyboard.press('Digit6');
  await page.keyboard.up('Shift');
  await untilTaken(page, 4);
  assert.deepEqual(byTouch, await takenKeys(page), 'the help button\'s events are the keyboard\'s');
  assert.deepEqual(byTouch, ['down ShiftLeft "Shift" shift', 'down Digit6 "^" shift', 'up Digit6 "^" shift', 'up ShiftLeft "Shift"']);
  // The keyboard's ^ left the help screen; the page is back in 400x300.
  await waitFor(page, () => document.getElementById('screen').width === 400, undefined, 10000);

  // A key is held while the finger is on its button and released when it lifts, or when the
  // page loses the focus (then the lift releases nothing more).
  await clearTaken(page);
  const up = await centreOf(page, keyButton('Up'));
  await page.touchscreen.touchStart(...up);
  await untilTaken(page, 1);
  await new Promise((r) => setTimeout(r, 150));
  assert.deepEqual(await takenKeys(page), ['down ArrowUp "ArrowUp"'], 'held: no release yet');
  assert.ok(await page.$eval(keyButton('Up'), (b) => b.classList.contains('held')));
  await page.touchscreen.touchEnd();
  await untilTaken(page, 2);
  assert.deepEqual(await takenKeys(page), ['down ArrowUp "ArrowUp"', 'up ArrowUp "ArrowUp"']);
  await clearTaken(page);
  await page.touchscreen.touchStart(...(await centreOf(page, keyButton('Left'))));
  await untilTaken(page, 1);
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await untilTaken(page, 2);
  await page.touchscreen.touchEnd();
  await new Promise((r) => setTimeout(r, 150));
  assert.deepEqual(await takenKeys(page), ['down ArrowLeft "ArrowLeft"', 'release all']);
  assert.ok(!(await page.$eval(keyButton('Left'), (b) => b.classList.contains('held'))));

  // The panel opens for the rest; a modifier held by one finger reaches another's key.
  assert.ok(await page.$eval('#more-keys', (e) => e.hidden));
  await page.touchscreen.tap(...(await centreOf(page, '#more-open')));
  await waitFor(page, () => !document.getElementById('more-keys').hidden, undefined, 5000);
  await clearTaken(page);
  await page.touchscreen.touchStart(...(await centreOf(page, keyButton('Ctrl'))));
  await untilTaken(page, 1);
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await untilTaken(page, 2);
  await page.touchscreen.touchEnd();
  assert.deepEqual(await takenKeys(page), ['down ControlLeft "Control" ctrl', 'release all']);
  await page.touchscreen.tap(...(await centreOf(page, '#more-open')));

  // A finger on the picture is the mouse: a tap on the actual block steps it, as a click does.
  const at = await page.evaluate(([x, y]) => {
    window.scrollTo(0, 0);
    const r = document.getElementById('screen').getBoundingClientRect();
    return [r.left + (x + 0.5) * r.width / 400, r.top + (y + 0.5) * r.height / 300];
  }, [8, 292]);
  const unclicked = region(await canvasRgb(page), 0, 284, 16, 16);
  await page.touchscreen.tap(...at);
  await new Promise((r) => setTimeout(r, 300));
  const clicked = nativeShot(['--script', writeScript('phone-click.txt',
    '50 key F10\n300 mouse 8 292\n400 mouse 8 292 left\n500 mouse 8 292\n900 end\n')], 'phone-click.png');
  const tapped = region(await canvasRgb(page), 0, 284, 16, 16);
  assert.ok(!tapped.equals(unclicked), 'the tap changed the actual block');
  assert.ok(tapped.equals(region(clicked, 0, 284, 16, 16)), 'a tap on the actual block steps it as a click in the window');

  // A gamepad alone is told to touch for sound; a touch starts it and the note goes.
  await page.evaluate(() => window.dispatchEvent(new Event('gamepadconnected')));
  const note = () => page.$eval('#sound-note', (e) => e.hidden);
  assert.equal(await note(), true, 'sound already runs after the taps: no note');

  // Escape by touch ends the run; the restart button starts it again without a reload.
  assert.ok(await page.$eval('#restart', (e) => e.hidden));
  await tapKey(page, 'Escape');
  await ended(page, 10000);
  assert.equal(await page.evaluate(() => kitPage.exitCode), 0, page.log.join('\n'));
  assert.ok(!(await page.$eval('#restart', (e) => e.hidden)), 'the restart button is shown at the end');
  await page.evaluate(() => { window.unloaded = false; window.addEventListener('beforeunload', () => { window.unloaded = true; }); window.stillHere = 1; });
  await page.touchscreen.tap(...(await centreOf(page, '#restart')));
  await waitFor(page, () => kitPage.runs === 2 && kitPage.exitCode === null && kitPage.frames > 5, undefined, 20000);
  assert.equal(await page.evaluate(() => window.stillHere), 1, 'no reload');
  assert.ok(await page.$eval('#restart', (e) => e.hidden));
  assert.equal(await messagesOf(page), '', page.log.join('\n'));
  // The new run takes keys: F10 again.
  await tapKey(page, 'F10');
  await waitFor(page, () => document.getElementById('screen').width === 400, undefined, 10000);
  await page.close();
});

check('without touch, a gamepad alone is told to touch or click once for sound', async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 900 });
  await page.goto(`${base}?seed=1`, { waitUntil: 'load' });
  await waitFor(page, () => window.kitPage && window.kitPage.frames > 2);
  // No touch screen: the controls wait behind their button, the canvas keeps the 4:3 stage.
  assert.deepEqual(await page.evaluate(() => [document.getElementById('touch').hidden, document.getElementById('touch-toggle').hidden]), [true, false]);
  assert.deepEqual(await page.$eval('#screen', (c) => [c.getBoundingClientRect().width, c.getBoundingClientRect().height]), [900, 675]);
  await page.evaluate(() => window.dispatchEvent(new Event('gamepadconnected')));
  assert.equal(await page.$eval('#sound-note', (e) => e.hidden), false, 'the note is shown');
  await page.mouse.click(...(await centreOf(page, '#screen')));
  await waitFor(page, () => document.getElementById('sound-note').hidden, undefined, 5000);
  await page.close();
});

check('scale=integer shows the picture at a whole multiple of its width', async () => {
  const page = await open('seed=1&scale=integer');
  await waitFor(page, () => window.kitPage && window.kitPage.frames > 2);
  // 1000x900 at one device pixel a CSS pixel: the 4:3 stage is 1000x675, 320 fits twice across.
  assert.deepEqual(await page.$eval('#screen', (c) => [c.getBoundingClientRect().width, c.getBoundingClientRect().height]), [640, 480]);
  await page.close();
});

// The same origin and the same browser profile are the next visit.
check('a file the program writes lasts from one visit of the page to the next', async () => {
  writeFileSync(join(work, 'site', 'keep.txt'), '100 shot kept.png\n200 end\n');
  let page = await open('script=keep.txt&clock=virtual');
  await ended(page);
  await waitFor(page, () => kitPage.filesSynced > 0, undefined, 10000);
  const first = await page.evaluate(() => ({ cwd: kitPage.module.FS.cwd(), bytes: Array.from(kitPage.module.FS.readFile('kept.png')) }));
  assert.equal(first.cwd, '/files');
  assert.ok(first.bytes.length > 100, 'a PNG was written');
  await page.close();
  page = await open('frames=1&clock=virtual');
  await ended(page);
  const again = await page.evaluate(() => Array.from(kitPage.module.FS.readFile('/files/kept.png')));
  assert.deepEqual(again, first.bytes, 'the next visit reads the same bytes');
  await page.close();
});

// A game's KEYS make its touch controls and its list of keys.
check('a kit game\'s declared keys are its d-pad, its buttons and its list of keys', { skip: !cavernPage && 'no CAVERN_PAGE' }, async () => {
  cpSync(cavernPage, join(work, 'site', 'cavern'), { recursive: true });
  const page = await openPhone('seed=5', 'cavern/');
  await waitFor(page, () => window.kitPage && window.kitPage.frames > 2);
  assert.deepEqual(await page.$$eval('#dpad .touchkey', (b) => b.map((e) => e.dataset.key)), ['Up', 'Down', 'Left', 'Right']);
  assert.deepEqual(await page.$$eval('#buttons .touchkey', (b) => b.map((e) => e.textContent)), ['Quit']);
  assert.equal(await page.$eval('#keys', (e) => e.textContent),
               'Up      Steer up\nDown    Steer down\nLeft    Steer left\nRight   Steer right\nEscape  Quit');
  await clearTaken(page);
  await page.touchscreen.touchStart(...(await centreOf(page, keyButton('Right'))));
  await untilTaken(page, 1);
  await page.touchscreen.touchEnd();
  await untilTaken(page, 2);
  assert.deepEqual(await takenKeys(page), ['down ArrowRight "ArrowRight"', 'up ArrowRight "ArrowRight"']);
  await tapKey(page, 'Escape');
  await ended(page, 10000);
  assert.equal(await page.evaluate(() => kitPage.exitCode), 0, page.log.join('\n'));
  await page.close();
});
