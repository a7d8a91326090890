// The image files the viewer's web tests open, imported by the native modexkit-import from the
// Tiled fixture (the map with its tiles as sprites, as the native viewer's tests import it), a
// file without a level, and files that are no image files at all.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

export const tiled = join(dirname(fileURLToPath(import.meta.url)), '..', 'import', 'fixture', 'tiled');

// Writes level.mxi, nolevel.mxi, junk.mxi, short.mxi and the folder folder/ into `dir`.
export function importViewFiles(importTool, dir) {
  mkdirSync(join(dir, 'folder'), { recursive: true });
  const run = (args) => execFileSync(importTool, args, { stdio: ['ignore', 'ignore', 'inherit'] });
  run(['--map', join(tiled, 'level-csv.tmx'), '--sprite', join(tiled, 'tiles.png'), '--frame', '16x16',
       '--out', join(dir, 'level.mxi')]);
  run(['--blocks', join(tiled, 'tiles.png'), '--out', join(dir, 'nolevel.mxi')]);
  writeFileSync(join(dir, 'junk.mxi'), 'not an image file');
  const level = readFileSync(join(dir, 'level.mxi'));
  writeFileSync(join(dir, 'short.mxi'), level.subarray(0, level.length >> 1));
}

// The DAC's 6-bit components as the screen shows them, of an 8-bit colour cut to 6 bits first.
export function shown(r, g, b) {
  return [r, g, b].map((c) => {
    const six = Math.round(c * 63 / 255);
    return six * 4 + (six >> 4);
  });
}

// Pixels of `picture` (RGB) that differ from `want(x, y)` ([r, g, b]) in its top-left w x h.
export function differences(picture, want, w, h) {
  let differ = 0;
  const first = [];
  for (let y = 0; y < h; ++y)
    for (let x = 0; x < w; ++x) {
      const at = (y * picture.width + x) * 3, c = want(x, y);
      if (picture.rgb[at] !== c[0] || picture.rgb[at + 1] !== c[1] || picture.rgb[at + 2] !== c[2])
        if (differ++ < 3) first.push(`(${x}, ${y}): ${[...picture.rgb.subarray(at, at + 3)]} instead of ${c}`);
    }
  return { differ, first };
}
