// The page script's parts that need no browser, under node: where a pointer lands on the
// screen (any CSS size, borders, padding, a transform, every object-fit), the canvas's 4:3
// size in the stage, names in messages kept to one line. Run with `node --test`.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const page = createRequire(import.meta.url)('../../web/page.js');

const noBox = { borderLeftWidth: '0px', borderTopWidth: '0px', borderRightWidth: '0px', borderBottomWidth: '0px',
                paddingLeft: '0px', paddingTop: '0px', paddingRight: '0px', paddingBottom: '0px', objectFit: 'fill' };

// A client point to the screen pixel, through the picture's box: pixel i of w covers
// [left + i * width / w, left + (i + 1) * width / w).
test('a client point lands on the screen pixel it covers, edges and outside included', () => {
  // 320x200 shown at 800x600 from (100, 50): 2.5 CSS pixels a screen pixel across, 3 down.
  const box = { left: 100, top: 50, width: 800, height: 600 };
  const cases = [
    [[100, 50], [0, 0]],
    [[102.499, 52.999], [0, 0]],     // just inside the first pixel
    [[102.5, 53], [1, 1]],           // the second pixel's first point
    [[500, 350], [160, 100]],        // the middle
    [[897.5, 647], [319, 199]],      // the last pixel's first point
    [[897.499, 646.999], [318, 198]],
    [[899.999, 649.999], [319, 199]],
    [[900, 650], [319, 199]],        // the box's far edge: off the picture, the nearest pixel
    [[99.999, 49.999], [0, 0]],
    [[-1e9, 1e9], [0, 199]],
    [[1e9, -1e9], [319, 0]],
  ];
  for (const [[x, y], want] of cases)
    assert.deepEqual(page.screenPoint(x, y, box, 320, 200), { x: want[0], y: want[1] }, `(${x}, ${y})`);
  // Other scan-out sizes in the same box: the ratio is the picture's, not a fixed one.
  assert.deepEqual(page.screenPoint(101.999, 51.999, box, 400, 300), { x: 0, y: 0 });
  assert.deepEqual(page.screenPoint(102, 52, box, 400, 300), { x: 1, y: 1 });
  assert.deepEqual(page.screenPoint(899.999, 649.999, box, 400, 300), { x: 399, y: 299 });
  assert.deepEqual(page.screenPoint(899.999, 649.999, box, 1, 1), { x: 0, y: 0 });
  // A box of no size (a hidden canvas) still names a pixel of the screen.
  assert.deepEqual(page.screenPoint(5, 5, { left: 0, top: 0, width: 0, height: 0 }, 320, 200), { x: 0, y: 0 });
});

test('the picture\'s box leaves out borders and padding and follows transforms and object-fit', () => {
  const framed = Object.assign({}, noBox, {
    borderLeftWidth: '2px', borderTopWidth: '1px', borderRightWidth: '4px', borderBottomWidth: '3px',
    paddingLeft: '10px', paddingTop: '5px', paddingRight: '6px', paddingBottom: '7px',
  });
  // [what, rect, style, layout size, picture size, expected box]
  const cases = [
    ['plain', { left: 10, top: 20, width: 800, height: 600 }, noBox, [800, 600], [320, 200],
      { left: 10, top: 20, width: 800, height: 600 }],
    ['unstyled (no object-fit)', { left: 10, top: 20, width: 800, height: 600 }, {}, [800, 600], [320, 200],
      { left: 10, top: 20, width: 800, height: 600 }],
    ['borders and padding', { left: 10, top: 20, width: 822, height: 616 }, framed, [822, 616], [320, 200],
      { left: 22, top: 26, width: 800, height: 600 }],
    ['scaled twice by a transform', { left: 10, top: 20, width: 1644, height: 1232 }, framed, [822, 616], [320, 200],
      { left: 34, top: 32, width: 1600, height: 1200 }],
    ['contain, wider than the picture', { left: 0, top: 0, width: 1000, height: 500 }, Object.assign({}, noBox, { objectFit: 'contain' }),
      [1000, 500], [320, 200], { left: 100, top: 0, width: 800, height: 500 }],
    ['contain, taller than the picture', { left: 0, top: 0, width: 400, height: 800 }, Object.assign({}, noBox, { objectFit: 'contain' }),
      [400, 800], [320, 200], { left: 0, top: 275, width: 400, height: 250 }],
    ['contain with borders', { left: 10, top: 20, width: 822, height: 816 }, Object.assign({}, framed, { objectFit: 'contain' }),
      [822, 816], [320, 200], { left: 22, top: 176, width: 800, height: 500 }],
    ['cover', { left: 0, top: 0, width: 800, height: 800 }, Object.assign({}, noBox, { objectFit: 'cover' }),
      [800, 800], [320, 200], { left: -240, top: 0, width: 1280, height: 800 }],
    ['none', { left: 0, top: 0, width: 800, height: 600 }, Object.assign({}, noBox, { objectFit: 'none' }),
      [800, 600], [320, 200], { left: 240, top: 200, width: 320, height: 200 }],
    ['scale-down in a large box: as none', { left: 0, top: 0, width: 800, height: 600 },
      Object.assign({}, noBox, { objectFit: 'scale-down' }), [800, 600], [320, 200], { left: 240, top: 200, width: 320, height: 200 }],
    ['scale-down in a small box: as contain', { left: 0, top: 0, width: 160, height: 160 },
      Object.assign({}, noBox, { objectFit: 'scale-down' }), [160, 160], [320, 200], { left: 0, top: 30, width: 160, height: 100 }],
  ];
  for (const [what, rect, style, [lw, lh], [w, h], want] of cases)
    assert.deepEqual(page.pictureBox(rect, style, lw, lh, w, h), want, what);
});

test('a point in a letterbox or on a border lands on the nearest pixel of the picture', () => {
  const style = Object.assign({}, noBox, { objectFit: 'contain', borderLeftWidth: '5px', borderTopWidth: '5px',
                                           borderRightWidth: '5px', borderBottomWidth: '5px' });
  // 330x410 border box: a 320x400 content box, the 320x200 picture from y = 105 to 305.
  const box = page.pictureBox({ left: 0, top: 0, width: 330, height: 410 }, style, 330, 410, 320, 200);
  const cases = [
    [[2, 2], [0, 0]],         // on the border
    [[100, 60], [95, 0]],     // in the bar above the picture
    [[5, 105], [0, 0]],       // the picture's first pixel
    [[324.999, 304.999], [319, 199]],
    [[100, 380], [95, 199]],  // in the bar below
  ];
  for (const [[x, y], want] of cases)
    assert.deepEqual(page.screenPoint(x, y, box, 320, 200), { x: want[0], y: want[1] }, `(${x}, ${y})`);
});

test('the canvas takes the largest 4:3 rectangle of the stage', () => {
  const cases = [
    [[1000, 675], [900, 675]],   // a wide stage: its height decides
    [[800, 900], [800, 600]],    // a tall one: its width decides
    [[1000, 750], [1000, 750]],  // exactly 4:3
    [[1001, 751], [1001, 750]],
    [[999, 750], [999, 749]],
    [[4, 2], [2, 1]],
    [[0, 0], [0, 0]],
  ];
  for (const [[w, h], want] of cases) assert.deepEqual(page.fitRect(w, h), { width: want[0], height: want[1] }, `${w}x${h}`);
});

test('names in messages stay one line: control and invisible characters are shown as their bytes', () => {
  const cases = [
    ['plain.txt', 'plain.txt'],
    ['café ü €', 'café ü €'],
    ['a\nb\tc\rd', 'a\\x0Ab\\x09c\\x0Dd'],
    ['\x00\x1F \x7E\x7F', '\\x00\\x1F ~\\x7F'],
    ['\u0080\u009F\u00A0', '\\xC2\\x80\\xC2\\x9F\u00A0'],    // C1 controls; no-break space stays
    ['\u200A\u200B\u200F\u2010', '\u200A\\xE2\\x80\\x8B\\xE2\\x80\\x8F\u2010'],
    ['\u2027\u2028\u202E\u202F', '\u2027\\xE2\\x80\\xA8\\xE2\\x80\\xAE\u202F'],
    ['\u205F\u2060\u2069\u206A', '\u205F\\xE2\\x81\\xA0\\xE2\\x81\\xA9\u206A'],
    ['\uFEFFx\uFEFE', '\\xEF\\xBB\\xBFx\uFEFE'],
    ['\u{1F600}', '\u{1F600}'],
  ];
  for (const [text, want] of cases) assert.equal(page.printable(text), want, JSON.stringify(text));
});

test('the program\'s messages name the script by its URL', () => {
  const at = page.SCRIPT_PATH;
  const cases = [
    [`q7: script ${at}, line 2: unknown action "hop"`, 'bad.txt', 'q7: script bad.txt, line 2: unknown action "hop"'],
    [`cavern: script ${at} is larger than 4 MiB`, 'https://example.org/s.txt?v=2',
      'cavern: script https://example.org/s.txt?v=2 is larger than 4 MiB'],
    [`q7: script ${at}, line 1: x`, 'a\nb.txt', 'q7: script a\\x0Ab.txt, line 1: x'],
    ['q7: --frames needs a positive number of frames', 'bad.txt', 'q7: --frames needs a positive number of frames'],
    [`q7: ${at}`, 'bad.txt', `q7: ${at}`],  // only where it names the script
  ];
  for (const [text, url, want] of cases) assert.equal(page.namingTheUrl(text, url), want, text);
});

// A chosen file's name reaches the program as its file, never as an option.
test('a file\'s name is the program\'s argument, ./ before one that starts with -', () => {
  for (const [name, want] of [['level.mxi', 'level.mxi'], ['-level.mxi', './-level.mxi'], ['--help', './--help'],
                              ['a-b.mxi', 'a-b.mxi'], [' -x', ' -x']])
    assert.equal(page.fileArgument(name), want, name);
});

// [stage width, most height, picture width, integer, device pixels a CSS pixel] -> canvas and stage.
test('the canvas fills a phone\'s width, and on request takes a whole multiple of the picture\'s width', () => {
  const cases = [
    // A phone, 390 wide with 633 of its 844 for the stage: the width decides, no black above or below.
    [[390, 633, 320, false, 3], { width: 390, height: 292, stageH: 292 }],
    // 1170 device pixels hold 320 three times: 960 of them, 320 CSS pixels, at 4:3.
    [[390, 633, 320, true, 3], { width: 320, height: 240, stageH: 292 }],
    // A wide stage: its height decides; twice 320 fits in 675 at 4:3 (480), three times does not (720).
    [[1000, 675, 320, false, 1], { width: 900, height: 675, stageH: 675 }],
    [[1000, 675, 320, true, 1], { width: 640, height: 480, stageH: 675 }],
    [[1000, 675, 400, true, 1], { width: 800, height: 600, stageH: 675 }],
    [[1000, 675, 400, true, 2], { width: 800, height: 600, stageH: 675 }],
    // Exactly three times.
    [[960, 720, 320, true, 1], { width: 960, height: 720, stageH: 720 }],
    // Too small for one whole picture: the 4:3 rectangle.
    [[300, 200, 320, true, 1], { width: 266, height: 199, stageH: 199 }],
  ];
  for (const [args, want] of cases) assert.deepEqual(page.canvasSize(...args), want, JSON.stringify(args));
});

test('scale takes fit or integer, once', () => {
  assert.equal(page.readQuery('scale=integer', 'http://h/').integerScale, true);
  assert.equal(page.readQuery('scale=fit', 'http://h/').integerScale, false);
  assert.equal(page.readQuery('', 'http://h/').integerScale, false);
  for (const bad of ['scale=', 'scale=Integer', 'scale=2', 'scale=fit&scale=fit'])
    assert.equal(page.readQuery(bad, 'http://h/').errors.length, 1, bad);
  assert.match(page.readQuery('scale=x', 'http://h/').errors[0], /^scale takes fit or integer, not "x"$/);
});

// What a US keyboard sends for each key a page may declare: code, key, and the modifiers held.
test('declared keys are the DOM events a US keyboard sends for them', () => {
  const cases = [
    ['Up', 'ArrowUp', 'ArrowUp', []], ['down', 'ArrowDown', 'ArrowDown', []], ['F10', 'F10', 'F10', []],
    ['Escape', 'Escape', 'Escape', []], ['Space', 'Space', ' ', []], ['PageUp', 'PageUp', 'PageUp', []],
    ['KP+', 'NumpadAdd', '+', []], ['KP7', 'Numpad7', '7', []], ['KPEnter', 'NumpadEnter', 'Enter', []],
    ['Backspace', 'Backspace', 'Backspace', []], ['AltGr', 'AltRight', 'AltGraph', []], ['OEM102', 'IntlBackslash', '\\', []],
    ['Shift', 'ShiftLeft', 'Shift', []], ['RightCtrl', 'ControlRight', 'Control', []],
    // Characters: the key that types them, with Shift where a US keyboard needs it.
    ['g', 'KeyG', 'g', []], ['G', 'KeyG', 'G', ['ShiftLeft']], ['0', 'Digit0', '0', []],
    ['^', 'Digit6', '^', ['ShiftLeft']], ['+', 'Equal', '+', ['ShiftLeft']], ['-', 'Minus', '-', []],
    [',', 'Comma', ',', []], ['.', 'Period', '.', []], ['?', 'Slash', '?', ['ShiftLeft']], ['\\', 'Backslash', '\\', []],
    ['"', 'Quote', '"', ['ShiftLeft']], ['~', 'Backquote', '~', ['ShiftLeft']],
    // Modifiers before a key, each once; Shift with a letter types its capital.
    ['Shift+F3', 'F3', 'F3', ['ShiftLeft']], ['Ctrl+Alt+Delete', 'Delete', 'Delete', ['ControlLeft', 'AltLeft']],
    ['shift+a', 'KeyA', 'A', ['ShiftLeft']], ['Shift++', 'Equal', '+', ['ShiftLeft']], ['Ctrl+^', 'Digit6', '^', ['ShiftLeft', 'ControlLeft']],
  ];
  for (const [name, code, key, hold] of cases) assert.deepEqual(page.keyEvents(name), { code, key, hold }, name);
  // No such key: a name scripts do not know, two characters, a character a US keyboard lacks.
  for (const name of ['Fire', 'F13', 'ab', 'ß', 'é', '', 'Shift+', 'Meta+a']) assert.equal(page.keyEvents(name), null, name);
});

test('KEYS lines: a name and its label; a line naming no key is said, the others kept', () => {
  const { keys, errors } = page.parseKeys('Up\n  Escape = Quit \n\n^=Help ^\n==Equals\nFire=Shoot\nSpace=\n');
  assert.deepEqual(keys.map((k) => [k.name, k.label]), [['Up', 'Up'], ['Escape', 'Quit'], ['^', 'Help ^'], ['=', 'Equals'], ['Space', 'Space']]);
  assert.deepEqual(errors, ['the page has no key "Fire" for its touch controls']);
  assert.deepEqual(page.parseKeys(undefined), { keys: [], errors: [] });
  // The list: the d-pad's keys first, in their order, names in a column, a key without a label named once.
  const more = page.parseKeys('m=Random mode').keys;
  assert.equal(page.keysList(page.parseKeys('Escape=Quit\nLeft=Steer left\nUp\n^=Help').keys, more),
               'Left    Steer left\nUp\nEscape  Quit\n^       Help\nm       Random mode');
  // How to type the Shifted characters, once each; capitals need no note.
  assert.deepEqual(page.shiftNotes(page.parseKeys('^=Help\n+\nA\n-\n^').keys),
                   ['^ is Shift+6 on a US keyboard', '+ is Shift+= on a US keyboard']);
});
