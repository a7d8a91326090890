// modexkit-view on WebAssembly under node (modexkit-view-node.js): on image files imported
// from the Tiled fixture it shows the native viewer's pictures pixel for pixel (the level as
// Tiled draws it), and it refuses every bad input with the native viewer's line and exit
// code. Run by tools/web-tests, which names the programs:
//   VIEW_NODE    modexkit-view-node.js of the web build
//   VIEW_NATIVE  the native modexkit-view
//   IMPORT_NATIVE  the native modexkit-import, for the image files
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { readPng } from './png.mjs';
import { importViewFiles, tiled, shown, differences } from './view_files.mjs';

const { VIEW_NODE: web, VIEW_NATIVE: native, IMPORT_NATIVE: importTool } = process.env;
if (!web || !native || !importTool) throw new Error('VIEW_NODE, VIEW_NATIVE and IMPORT_NATIVE name the programs');

const work = mkdtempSync(join(tmpdir(), 'q7-view-web-test-'));
let failed = false;
before(() => importViewFiles(importTool, work));
after(() => {
  if (failed) console.log(`# the test's files are kept in ${work}`);
  else rmSync(work, { recursive: true, force: true });
});

function check(name, body) {
  test(name, async () => {
    try {
      await body();
    } catch (e) {
      failed = true;
      throw e;
    }
  });
}

// One headless run in the test's folder, so that the files are named as given; `shot` names
// its picture.
let runs = 0;
function view(which, args, shot) {
  const [command, pre] = which === 'web' ? [process.execPath, ['--no-experimental-fetch', web]] : [native, []];
  const full = [...args, '--headless', '--screenshot', shot];
  const r = spawnSync(command, [...pre, ...full], { cwd: work, encoding: 'utf8', timeout: 60000 });
  return { code: r.status, out: r.stdout, err: r.stderr };
}

// Both viewers with `args` (and `script`, as --script) for `frames` frames: their runs and pictures.
function both(args, script, frames) {
  const n = ++runs;
  const extra = ['--frames', String(frames)];
  if (script) {
    writeFileSync(join(work, `keys${n}.txt`), script);
    extra.push('--script', `keys${n}.txt`);
  }
  const out = {};
  for (const which of ['web', 'native']) {
    const shot = `${which}${n}.png`;
    const r = view(which, [...args, ...extra], shot);
    assert.equal(r.code, 0, `${which} ${args.join(' ')}: ${r.err}`);
    out[which] = { ...r, picture: readPng(join(work, shot)) };
  }
  return out;
}

function assertSame(web, native, what) {
  assert.equal(`${web.width}x${web.height}`, `${native.width}x${native.height}`, `${what}: size`);
  const d = differences(web, (x, y) => [...native.rgb.subarray((y * native.width + x) * 3, (y * native.width + x) * 3 + 3)],
                        web.width, web.height);
  assert.equal(d.differ, 0, `${what}: pixels differ from the native viewer's: ${d.first.join('; ')}`);
}

check('the level at its top-left is Tiled\'s picture, on the web as natively', () => {
  const r = both(['level.mxi'], '', 1);
  assert.equal(r.web.err, '');
  assert.equal(r.web.out, r.native.out);
  assert.match(r.web.out, /^modexkit-view: keys: .*S the next sprite.*Escape quits\n$/);
  assertSame(r.web.picture, r.native.picture, 'level.mxi');
  // Where Tiled draws nothing the map's background shows: colour 0, black; the map repeats.
  const raster = readPng(join(tiled, 'level-raster.png'));
  assert.equal(`${raster.width}x${raster.height}`, '128x96');
  const want = (x, y) => {
    const p = (y % 96) * 128 + (x % 128);
    return raster.alpha[p] >= 128 ? shown(...raster.rgb.subarray(p * 3, p * 3 + 3)) : [0, 0, 0];
  };
  const d = differences(r.web.picture, want, 320, 200);
  assert.equal(r.web.picture.width, 320);
  assert.equal(d.differ, 0, `pixels differ from Tiled's picture: ${d.first.join('; ')}`);
});

// Each row a run of the keys: scrolled, with Shift, sprites cycled, the palette grid, another mode.
check('every key and the mode option give the native viewer\'s pictures', () => {
  const rows = [
    { args: ['level.mxi'], script: '0 down Right\n0 down Down\n', frames: 12 },
    { args: ['level.mxi'], script: '0 down Shift\n0 down Right\n', frames: 12 },
    { args: ['level.mxi'], script: '0 key s\n1 key s\n2 key s\n', frames: 6 },
    { args: ['level.mxi'], script: '0 key p\n1 key PageDown\n', frames: 6 },
    { args: ['--mode', '360x240', 'level.mxi'], script: '0 key s\n', frames: 3 },
  ];
  for (const row of rows) {
    const what = `${row.args.join(' ')} ${JSON.stringify(row.script)}`;
    const r = both(row.args, row.script, row.frames);
    assertSame(r.web.picture, r.native.picture, what);
    assert.equal(r.web.out, r.native.out, what);
  }
});

check('bad input: the native viewer\'s one line and exit code', () => {
  const rows = [
    { args: [], code: 2, line: /^modexkit-view: no image file given/ },
    { args: ['missing.mxi'], code: 1, line: /^modexkit-view: missing\.mxi: cannot be read: No such file or directory$/ },
    { args: ['folder'], code: 1, line: /^modexkit-view: folder: is a folder, not an image file$/ },
    { args: ['junk.mxi'], code: 1, line: /^modexkit-view: junk\.mxi: not an image file/ },
    { args: ['short.mxi'], code: 1, line: /^modexkit-view: short\.mxi: not an image file/ },
    { args: ['nolevel.mxi'], code: 1, line: /^modexkit-view: nolevel\.mxi: has no level/ },
    { args: ['level.mxi', 'junk.mxi'], code: 2, line: /^modexkit-view: one image file at a time: level\.mxi and junk\.mxi$/ },
    { args: ['--mode', '321x200', 'level.mxi'], code: 2, line: /^modexkit-view: --mode 321x200: the driver's table has no planar mode/ },
    { args: ['level.mxi', '--frobnicate'], code: 2, line: /^modexkit-view: unknown option --frobnicate/ },
  ];
  for (const row of rows) {
    const what = row.args.join(' ') || '(no arguments)';
    const n = ++runs;
    const r = {};
    for (const which of ['web', 'native']) r[which] = view(which, [...row.args, '--frames', '2'], `${which}${n}.png`);
    assert.equal(r.web.code, row.code, `${what}: ${r.web.err}`);
    assert.equal(r.native.code, row.code, `${what}: ${r.native.err}`);
    assert.match(r.web.err.split('\n')[0], row.line, what);
    assert.equal(r.web.err, r.native.err, what);
    assert.equal(r.web.err.split('\n').length, 2, `${what}: one line: ${r.web.err}`);
    assert.equal(r.web.out, '', what);
    // The host's picture at the end, where the program got as far as a mode, as natively.
    assert.equal(existsSync(join(work, `web${n}.png`)), existsSync(join(work, `native${n}.png`)), `${what}: the end's picture`);
  }
});
