// The playground page in headless Chromium, as a user meets it: the picture
// against the native binary, the last good picture, nothing lost, uploads,
// Stop, the gallery's undo, the views, a phone, hostile share links, timings
// and screenshots. Reaches the page through window.rulepaint, the DOM and its
// events only. Needs the built site (build/wasm/site) and the dev build (build/dev).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { spawnSync } from 'node:child_process';
import { unzipSync } from 'fflate';
import { artifacts, examples, launch, nativeCheckReport, nativeRun, repo, serve } from './support.mjs';

const basic = examples().find((e) => e.name === 'basic');
const basicText = Buffer.from(basic.files['config.txt']).toString();
const basicTemplate = readFileSync(join(repo, 'examples', 'basic', 'template.bmp'));
const templateTool = join(repo, 'build', 'dev', 'tools', 'rulepaint-template');

let server;
let browser;
let page;

async function openPage(context, url = server.url) {
  const p = await context.newPage();
  const errors = [];
  p.on('pageerror', (error) => errors.push(error.message));
  await p.goto(url);
  await p.waitForSelector('body[data-ready=true]');
  p.errors = errors;
  return p;
}

// Waits until the picture and the diagnostics on show are those of the page's current text and template.
async function settled(target) {
  await target.waitForFunction(() => {
    const s = window.rulepaint.state();
    const t = window.rulepaint.template;
    return s.text === window.rulepaint.text && s.checkedText === s.text && s.template === t && s.checkedTemplate === t;
  });
  return target.evaluate(() => window.rulepaint.state());
}

// The page's folder as on show: config.txt and the template under its name.
async function folder(target) {
  const files = await target.evaluate(() => Object.fromEntries(Object.entries(window.rulepaint.files()).map(([k, v]) => [k, Array.from(v)])));
  return Object.fromEntries(Object.entries(files).map(([k, v]) => [k, new Uint8Array(v)]));
}

async function setText(target, text) {
  await target.evaluate((t) => window.rulepaint.setText(t), text);
  return settled(target);
}

// The size fields, as typed.
async function setSize(target, width, height) {
  await target.fill('#template-width', String(width));
  await target.fill('#template-height', String(height));
  await target.waitForFunction(([w, h]) => window.rulepaint.template.width === w && window.rulepaint.template.height === h && !window.rulepaint.template.upload, [width, height]);
  return settled(target);
}

const header = (w, h) => {
  const b = Buffer.from(basicTemplate);
  b.writeUInt32LE((54 + 3 * w * h) % 2 ** 32, 2);
  b.writeUInt16LE(w, 18);
  b.writeUInt16LE(h, 22);
  return b;
};

before(async () => {
  mkdirSync(artifacts, { recursive: true });
  server = await serve();
  browser = await launch();
  page = await openPage(await browser.newContext({ viewport: { width: 1280, height: 800 } }));
});

after(async () => {
  await browser?.close();
  await server?.close();
});

describe('the picture', () => {
  test('examples/basic pixel for pixel as the native binary, y = 0 at the bottom; downloads are its bytes', async () => {
    await page.click('#gallery button[data-example=basic]');
    await setText(page, basicText);
    const native = Buffer.from(nativeRun(basic.files).files['out.bmp']);
    const shown = await page.evaluate(async () => {
      const c = await window.rulepaint.shownPixels();
      const data = c.rgba;
      let s = '';
      for (let i = 0; i < data.length; i += 8192) s += String.fromCharCode.apply(null, data.subarray(i, i + 8192));
      return { width: c.width, height: c.height, rgba: btoa(s) };
    });
    const rgba = Buffer.from(shown.rgba, 'base64');
    const [width, height] = [native.readUInt16LE(18), native.readUInt16LE(22)];
    assert.deepEqual([shown.width, shown.height], [width, height]);
    let differing = 0;
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const from = 54 + 3 * (y * width + x);
        const to = 4 * ((height - 1 - y) * width + x);
        if (rgba[to] !== native[from + 2] || rgba[to + 1] !== native[from + 1] || rgba[to + 2] !== native[from] || rgba[to + 3] !== 255) ++differing;
      }
    }
    assert.equal(differing, 0, 'pixels that differ from the native picture');

    const fetch = async (button) => {
      const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
      return { name: download.suggestedFilename(), bytes: readFileSync(await download.path()) };
    };
    const bmp = await fetch('#download-bmp');
    assert.equal(bmp.name, 'out.bmp');
    assert.ok(bmp.bytes.equals(native), 'the BMP download');
    assert.ok((await fetch('#download-config')).bytes.equals(Buffer.from(basic.files['config.txt'])), 'config.txt');
    const template = await fetch('#download-template');
    assert.deepEqual([template.name, template.bytes.length], ['template.bmp', 54]);
    // The folder: the three files, with the bytes the native run has.
    const zip = unzipSync(new Uint8Array((await fetch('#download-zip')).bytes));
    const ran = nativeRun({ 'config.txt': basic.files['config.txt'], 'template.bmp': template.bytes });
    assert.deepEqual(Object.keys(zip).sort(), ['config.txt', 'out.bmp', 'template.bmp']);
    for (const name of Object.keys(zip)) assert.ok(Buffer.from(zip[name]).equals(Buffer.from(ran.files[name])), `${name} in the zip`);
    for (const scale of [1, 4]) {
      await page.selectOption('#png-scale', String(scale));
      const png = await fetch('#download-png');
      assert.equal(png.bytes.subarray(1, 4).toString(), 'PNG');
      assert.deepEqual([png.bytes.readUInt32BE(16), png.bytes.readUInt32BE(20)], [256 * scale, 256 * scale], `the PNG at ${scale}x`);
    }
    await page.selectOption('#png-scale', '1');
  });

  test('a fault shows exactly the pixels before it, marked, with the message over the picture at its line', async () => {
    await setSize(page, 16, 8);
    const text = 'template.bmp\nout.bmp\nif:y*w+x=37\nthen:(x,1,2\nif:1\nthen:255,255,255\n';
    const state = await setText(page, text);
    assert.deepEqual(state.picture.fault.index, 37);
    assert.deepEqual([state.picture.fault.x, state.picture.fault.y, state.picture.written], [5, 2, 37]);
    const file = await page.evaluate(async () => Array.from(await window.rulepaint.pictureFile()));
    const native = nativeRun(await folder(page));
    assert.ok(Buffer.from(file).equals(native.files['out.bmp']), 'the picture is the native one, cut at the fault');
    assert.equal(await page.textContent('#stdout'), native.stdout);
    assert.ok(await page.isVisible('#fault-mark'), 'the fault mark');
    assert.match(await page.textContent('#overlay'), /^line 4: The run stopped at pixel x = 5, y = 2 \(pixel 37 in file order\): bracket/);
    await page.click('#overlay button.link');
    assert.equal(await page.evaluate(() => document.activeElement.closest('.cm-editor') !== null), true, 'the link goes to the editor');
    await page.screenshot({ path: join(artifacts, 'playground-fault.png') });
  });

  test('while the text is broken the last good picture stays, dimmed, with the first error and its line', async () => {
    await setSize(page, 64, 64);
    const good = 'template.bmp\nout.bmp\nif:x<32\nthen:0,0,255\nelse:255,0,0\n';
    await setText(page, good);
    const broken = await setText(page, 'template.bmp\nout.bmp\nif:x<32\nthen:0,0\nelse:255,0,0\n');
    assert.equal(broken.picture.painted, false);
    const view = await page.evaluate(() => ({
      lastGood: !document.getElementById('last-good').hidden && document.getElementById('last-good').width === 64,
      overlay: document.getElementById('overlay').textContent,
      state: document.getElementById('stage').dataset.state,
    }));
    assert.ok(view.lastGood, 'the last good picture is shown');
    assert.equal(view.state, 'none');
    assert.match(view.overlay, /^line 4: /);
    await page.screenshot({ path: join(artifacts, 'playground-broken.png') });
    await setText(page, good);
    assert.deepEqual(
      await page.evaluate(() => [document.getElementById('last-good').hidden, document.getElementById('overlay').hidden, document.getElementById('stage').dataset.state]),
      [true, true, 'good'],
      'the picture returns',
    );
  });

  test('a half-typed rule or a pointer over the picture moves nothing: the picture\'s box is unchanged to the pixel', async () => {
    const boxes = () =>
      page.evaluate(() =>
        Object.fromEntries(['stage', 'picture', 'last-good', 'inspector', 'download-reason'].map((id) => {
          const r = document.getElementById(id).getBoundingClientRect();
          return [id, [r.x, r.y, r.width, r.height]];
        })),
      );
    await setSize(page, 256, 256);
    const good = 'template.bmp\nout.bmp\nif:(x/32+y/32)%2=0\nthen:40,40,40\nelse:220,220,220\n';
    // A rule line cut short (the run stops before painting) and a condition
    // mid-edit (a bracket closed before it opens: the run faults at its first pixel).
    for (const [half, state] of [['if:', 'none'], ['if:x)', 'partial']]) {
      await setText(page, good);
      const before = await boxes();
      await page.click('.cm-content');
      await page.keyboard.press('Control+Home');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('End');
      await page.keyboard.type(`\n${half}`);
      await settled(page);
      assert.equal(await page.evaluate(() => document.getElementById('stage').dataset.state), state, half);
      const typed = await boxes();
      assert.deepEqual(typed['last-good'], before.picture, `${half}: the dimmed picture is where the picture was`);
      assert.deepEqual({ ...typed, 'last-good': null }, { ...before, 'last-good': null }, half);
      const { x, y } = await page.evaluate(() => document.getElementById('picture').getBoundingClientRect());
      for (const [dx, dy] of [[3, 3], [200, 40], [500, 500]]) await page.mouse.move(x + dx, y + dy);
      await page.waitForFunction(() => document.getElementById('inspector').dataset.pending !== 'true');
      assert.deepEqual(await boxes(), typed, `${half}: pointing moves nothing`);
    }
    await page.mouse.move(0, 0);
  });

  test('a picture too large to show says so with its size, shows no older pixels, and keeps its BMP', async () => {
    await setSize(page, 64, 64);
    await setText(page, 'template.bmp\nout.bmp\nif:1\nthen:0,0,255\n');
    const state = await setSize(page, 20000, 3);
    assert.equal(state.picture.written, 60000);
    const view = await page.evaluate(async () => ({
      state: document.getElementById('stage').dataset.state,
      said: document.getElementById('too-large').textContent,
      shown: [...document.querySelectorAll('.zoomed canvas')].filter((c) => !c.hidden && getComputedStyle(c).visibility === 'visible').map((c) => c.id),
      canvas: (await window.rulepaint.shownPixels()).width,
      bmp: document.getElementById('download-bmp').disabled,
      png: document.getElementById('download-png').disabled,
      width: document.getElementById('template-width').scrollWidth <= document.getElementById('template-width').clientWidth,
    }));
    assert.deepEqual(view, { state: 'too-large', said: view.said, shown: [], canvas: 0, bmp: false, png: true, width: true });
    assert.match(view.said, /20000 × 3 pixels/);
    const file = await page.evaluate(async () => (await window.rulepaint.pictureFile()).length);
    assert.equal(file, 54 + 3 * 60000);
  });

  test('typing a rule key by key never blanks the picture', async () => {
    await setText(page, 'template.bmp\nout.bmp\nif:1\nthen:9,9,9\n');
    await page.click('.cm-content');
    await page.keyboard.press('Control+End');
    let blank = 0;
    for (const key of 'if:x<w/2\nthen:0,(x+y)%256,255\n') {
      await page.keyboard.type(key);
      await settled(page);
      const visible = await page.evaluate(() => {
        const lastGood = document.getElementById('last-good');
        return window.rulepaint.state().picture.written > 0 || (!lastGood.hidden && lastGood.width > 0);
      });
      if (!visible) ++blank;
    }
    assert.equal(blank, 0, 'keystrokes that left no picture on show');
  });

  test('the inspector follows the picture and the text, and is cleared when there is none', async () => {
    await setSize(page, 40, 40);
    await setText(page, 'template.bmp\nout.bmp\n# regions\nif:x<10\nthen:0,0,255\nif:y<10\nif:x>30\nelse:255,0,0\n');
    const pointAt = async (x, y) => {
      const box = await page.locator('#picture').boundingBox();
      await page.mouse.move(box.x + ((x + 0.5) * box.width) / 40, box.y + ((40 - 1 - y + 0.5) * box.height) / 40);
      await page.waitForFunction(([x, y]) => {
        const out = document.getElementById('inspector');
        return out.textContent.startsWith(`x = ${x}, y = ${y}:`) && out.dataset.pending === 'false';
      }, [x, y]);
      return page.textContent('#inspector');
    };
    const cases = [
      [5, 30, 'bytes 0, 0, 255', 'rule 1 (if on line 4), its then line, line 5'],
      [20, 5, 'bytes 0, 0, 0', 'rule 2 (if on line 6), its then part, which has no line: black'],
      [20, 20, 'bytes 255, 0, 0', 'rule 3 (if on line 7), its else line, line 8'],
    ];
    for (const [x, y, bytes, rule] of cases) {
      const text = await pointAt(x, y);
      assert.ok(text.includes(bytes) && text.endsWith(rule), `${x}, ${y}: ${text}`);
    }
    // The text changes under the pointer: the answer is about the new picture.
    await setText(page, 'template.bmp\nout.bmp\nif:1\nthen:7,8,9\n');
    await page.waitForFunction(() => document.getElementById('inspector').textContent.endsWith('rule 1 (if on line 3), its then line, line 4'));
    assert.match(await page.textContent('#inspector'), /^x = 20, y = 20: bytes 7, 8, 9/);
    await setText(page, 'template.bmp\nout.bmp\nif:\n');
    assert.match(await page.textContent('#inspector'), /^Point at the picture/, 'no picture, no answer');
  });
});

describe('the checker in the editor', () => {
  test('a fix from the list, from Ctrl+. or from the tooltip is applied and clears its diagnostic, as the native checker agrees', async () => {
    await setSize(page, 16, 16);
    const names = 'template.bmp\nout.bmp\n';
    // [rules, the diagnostic's code, its line, how the fix is chosen, the rules after it]
    const cases = [
      ['if:x=<3\nthen:1,2,3\n', 'comparison-fault', 3, 'list', 'if:x<=3\nthen:1,2,3\n'],
      ['if:x<3\nthen:1;2;3\n', 'bad-character', 4, 'key', 'if:x<3\nthen:1,2,3\n'],
      ['if:x< 3 &&\nthen:1,2,3\n', 'missing-operand', 3, 'tooltip', 'if:x< 3\nthen:1,2,3\n'],
    ];
    for (const [rules, code, line, how, fixed] of cases) {
      const before = await setText(page, names + rules);
      assert.ok(before.diagnostics.some((d) => d.code === code), `${code} is there`);
      if (how === 'list') {
        await page.click(`#diagnostics li:has(code:text-is("${code}")) button.fix`);
      } else {
        await page.click(`.cm-line:nth-child(${line})`);
        if (how === 'key') {
          await page.keyboard.press('Control+.');
        } else {
          const box = await page.locator(`.cm-line:nth-child(${line}) .cm-lintRange`).last().boundingBox();
          await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 4 });
          await page.click('.cm-tooltip-lint .cm-diagnosticAction');
          await page.mouse.move(0, 0);
        }
      }
      await page.waitForFunction((t) => window.rulepaint.text === t, names + fixed);
      const after = await settled(page);
      assert.ok(!after.diagnostics.some((d) => d.code === code), `${code}: cleared by its fix (${how})`);
      const native = nativeCheckReport({ 'config.txt': Buffer.from(names + fixed), 'template.bmp': header(16, 16) });
      assert.ok(!native.diagnostics.some((d) => d.code === code), `${code}: the native checker agrees`);
      await page.keyboard.press('Control+z');
      await page.waitForFunction((t) => window.rulepaint.text === t, names + rules);
    }
  });

  test('a colour line that paints one colour has its swatch, blue first, and a picker that writes the three values; hover tells the line\'s facts', async () => {
    await setSize(page, 256, 256);
    await setText(page, 'template.bmp\nout.bmp\nif:x<3\nthen:255,0,0\nelse:0,y,200\nif:1\nthen:1,2,300\n');
    const swatches = () => page.$$eval('.cm-swatch', (all) => all.map((s) => [s.closest('.cm-line').textContent, getComputedStyle(s).backgroundColor]));
    assert.deepEqual(await swatches(), [
      ['then:255,0,0', 'rgb(0, 0, 255)'], // 255 is blue's
      ['then:1,2,300', 'rgb(44, 2, 1)'], // red 300 is painted as 44
    ]);
    await page.locator('.cm-swatch input').first().fill('#ff8000');
    await page.waitForFunction(() => window.rulepaint.text.includes('then:0,128,255\n'));
    await settled(page);
    assert.deepEqual((await swatches())[0], ['then:0,128,255', 'rgb(255, 128, 0)']);
    const box = await page.locator('.cm-line:nth-child(3)').boundingBox();
    await page.mouse.move(box.x + 20, box.y + box.height / 2, { steps: 3 });
    await page.waitForSelector('.cm-facts');
    assert.match(await page.textContent('.cm-facts'), /^rule 1 \(if line 3, then line 4, else line 5\)\nthe condition holds at columns 0 to 2/);
    await page.mouse.move(0, 0);
  });

  test('the language card: keywords, operators by precedence, blue-green-red, rows from the bottom; the manual pages as pages, linked', async () => {
    await page.click('#card-open');
    const card = await page.textContent('#card');
    for (const words of ['if:CONDITION', 'then:BLUE,GREEN,RED', 'blue, green, red', 'then:255,0,0 is blue', 'rows from 0 at the bottom']) assert.ok(card.includes(words), words);
    const rows = await page.$$eval('#card table.operators tr', (all) => all.map((r) => r.cells[0].textContent));
    assert.deepEqual(rows, ['* / %', '+ -', '< <= @ > >= $ = ==', '& &&', '| ||']);
    const links = await page.$$eval('#card a', (all) => all.map((a) => a.getAttribute('href')));
    await page.keyboard.press('Escape');
    const context = await browser.newContext();
    for (const href of links) {
      const manual = await context.newPage();
      const problems = [];
      manual.on('console', (m) => m.type() === 'error' && problems.push(m.text()));
      const response = await manual.goto(new URL(href, server.url).href);
      assert.equal(response.status(), 200, href);
      const name = href.match(/man\/(.*)\.1\.html$/)[1];
      assert.match(await manual.textContent('main'), new RegExp(`NAME\\s*${name} - `), href);
      assert.deepEqual(problems, [], `${href}: nothing refused or failing`);
    }
    await context.close();
  });

  test('completion of keywords and variables, closed and matched brackets, comment toggle and search', async () => {
    const names = 'template.bmp\nout.bmp\n';
    // [keys typed at the end of the text, the last line after them]
    const cases = [
      [['i', 'Enter', 'x', '<', 'w'], 'if:x<w'], // a keyword then a variable, each completed
      [['t', 'h', 'Enter', '(', 'x'], 'then:(x)'], // the bracket closed as it opens
      [['e', 'l', 's', 'e', ':', 'y', 'Control+/'], '# else:y'], // the line set aside
    ];
    for (const [keys, last] of cases) {
      await setText(page, `${names}if:1\nthen:1,2,3\n`);
      await page.click('.cm-content');
      await page.keyboard.press('Control+End');
      for (const key of keys) {
        await page.keyboard.press(key);
        // A completion list, when it opens, is chosen from with Enter.
        if (keys[keys.indexOf(key) + 1] === 'Enter') await page.waitForSelector('.cm-tooltip-autocomplete');
      }
      assert.equal((await page.evaluate(() => window.rulepaint.text)).split('\n').at(-1), last, keys.join(' '));
    }
    await page.keyboard.press('Control+/');
    assert.equal((await page.evaluate(() => window.rulepaint.text)).split('\n').at(-1), 'else:y', 'toggled back');
    await page.keyboard.press('Home');
    await page.keyboard.type('(');
    assert.ok(await page.locator('.cm-matchingBracket, .cm-nonmatchingBracket').count() > 0, 'the bracket at the cursor is marked');
    await page.keyboard.press('Control+f');
    await page.waitForSelector('.cm-search input[name=search]');
    await page.keyboard.press('Escape');
  });
});

describe('nothing typed is lost', () => {
  test('a share link is a copy of the moment: edits after opening it survive a reload', async () => {
    const text = 'template.bmp\nout.bmp\n# shared\nif:x<y\nthen:0,200,0\n';
    await setSize(page, 40, 24);
    await setText(page, text);
    await page.click('#share');
    const link = await page.inputValue('#share-link');
    assert.match(link, /#.*rules=/);
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const opened = await openPage(context, link);
    let state = await settled(opened);
    assert.deepEqual([state.text, state.picture.width, state.picture.height], [text, 40, 24]);
    assert.equal(await opened.evaluate(() => location.hash), '', 'the fragment is cleared once read');
    const edited = `${text}# and then some\n`;
    await setText(opened, edited);
    await opened.fill('#template-width', '48');
    await opened.waitForFunction(() => window.rulepaint.template.width === 48);
    await opened.reload();
    await opened.waitForSelector('body[data-ready=true]');
    state = await settled(opened);
    assert.deepEqual([state.text, state.picture.width, state.picture.height], [edited, 48, 24], 'the edits, not the link');
    await context.close();
  });

  test('sketches: a share link opens as a new sketch in its tab and the first tab\'s sketch survives a reload; an embed is kept only once edited', async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const first = await openPage(context);
    const mine = 'template.bmp\nout.bmp\n# first tab\nif:1\nthen:1,1,1\n';
    await setText(first, mine);
    await first.click('#share');
    const shared = 'template.bmp\nout.bmp\n# from a link\nif:1\nthen:2,2,2\n';
    const link = `${server.url}#w=8&h=8&rules=${Buffer.from(shared).toString('base64url')}`;
    const second = await openPage(context, link);
    assert.equal((await settled(second)).text, shared);
    await setText(second, `${shared}# edited\n`);
    await first.reload();
    await first.waitForSelector('body[data-ready=true]');
    assert.equal((await settled(first)).text, mine, 'the first tab keeps its sketch');
    const names = await first.$$eval('#sketch-list option', (all) => all.map((o) => o.textContent));
    assert.equal(names.length, 2, names.join(', '));
    // Switching: each sketch its own text, and undo stays within it.
    await first.selectOption('#sketch-list', { label: names.find((n) => n.startsWith('shared')) });
    await first.waitForFunction((t) => window.rulepaint.text === t, `${shared}# edited\n`);
    await first.click('.cm-content');
    await first.keyboard.press('Control+z');
    assert.equal(await first.evaluate(() => window.rulepaint.text), `${shared}# edited\n`, 'nothing of the other sketch to undo');
    await first.selectOption('#sketch-list', { label: names.find((n) => !n.startsWith('shared')) });
    await first.waitForFunction((t) => window.rulepaint.text === t, mine);

    // An embed shows its own rules (or an example), never the visitor's; kept only once edited.
    const count = () => first.evaluate(() => JSON.parse(localStorage.getItem('rulepaint.sketches')).sketches.length);
    const empty = await openPage(context, `${server.url}#embed=1`);
    assert.notEqual((await settled(empty)).text, mine);
    const embed = await openPage(context, `${server.url}#embed=1&w=8&h=8&rules=${Buffer.from(shared).toString('base64url')}`);
    assert.equal((await settled(embed)).text, shared);
    assert.equal(await count(), 2, 'not kept before an edit');
    await setText(embed, `${shared}# the visitor's\n`);
    await embed.waitForFunction(() => JSON.parse(localStorage.getItem('rulepaint.sketches')).sketches.length === 3);
    assert.deepEqual([...first.errors, ...second.errors, ...embed.errors, ...empty.errors], []);
    await context.close();
  });

  test('offline once visited: the service worker serves the whole site, which paints and checks; the manifest makes it installable', async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const p = await openPage(context);
    await p.evaluate(async () => {
      await navigator.serviceWorker.ready;
      if (!navigator.serviceWorker.controller) await new Promise((done) => navigator.serviceWorker.addEventListener('controllerchange', done, { once: true }));
    });
    const manifest = await p.evaluate(async () => (await fetch(document.querySelector('link[rel=manifest]').href)).json());
    assert.deepEqual([manifest.display, manifest.icons.map((i) => i.sizes)], ['standalone', ['192x192', '512x512']]);
    await context.setOffline(true);
    await p.reload();
    await p.waitForSelector('body[data-ready=true]');
    const state = await setText(p, 'template.bmp\nout.bmp\nif:x<y\nthen:0,0,255\n');
    assert.equal(state.picture.written, state.picture.width * state.picture.height);
    const manual = await p.goto(new URL('man/rulepaint.1.html', server.url).href);
    assert.equal(manual.status(), 200, 'the manual too');
    assert.deepEqual(p.errors, []);
    await context.close();
  });

  test('the template, its name and an upload survive a reload', async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const p = await openPage(context);
    await p.fill('#template-name', 'in.bmp');
    await setText(p, 'in.bmp\nout.bmp\nif:1\nthen:1,2,3\n');
    await p.setInputFiles('#template-file', { name: 'mine.bmp', mimeType: 'image/bmp', buffer: header(12, 5) });
    await p.waitForFunction(() => window.rulepaint.template.upload?.fileName === 'mine.bmp');
    await settled(p);
    await p.reload();
    await p.waitForSelector('body[data-ready=true]');
    const state = await settled(p);
    assert.deepEqual([state.template.name, state.template.upload.fileName, state.picture.width, state.picture.height], ['in.bmp', 'mine.bmp', 12, 5]);
    await context.close();
  });
});

describe('templates', () => {
  test('the size fields make the header rulepaint-template writes', async () => {
    for (const [w, h] of [[321, 7], [64, 48], [65535, 65535]]) {
      await setSize(page, w, h);
      const made = spawnSync(templateTool, [String(w), String(h), join(artifacts, 'template.bmp')]);
      assert.equal(made.status, 0);
      const files = await folder(page);
      assert.deepEqual(Array.from(files['template.bmp']), Array.from(readFileSync(join(artifacts, 'template.bmp'))), `${w} x ${h}`);
    }
  });

  test('line 1 must name the template as it is in the folder; another name fails as rulepaint does', async () => {
    await setSize(page, 8, 8);
    const text = 'other.bmp\nout.bmp\nif:1\nthen:1,2,3\n';
    const state = await setText(page, text);
    const native = nativeRun(await folder(page));
    assert.equal(await page.textContent('#stdout'), native.stdout);
    assert.equal(state.picture.status, native.status);
    assert.deepEqual(state.picture.files.sort(), ['config.txt', 'template.bmp']);
    assert.ok(state.diagnostics.some((d) => d.line === 1 && d.severity === 'error'), 'the checker explains line 1');
    assert.match(await page.textContent('#overlay'), /^line 1: /);
    await page.fill('#template-name', 'other.bmp');
    const renamed = await settled(page);
    assert.equal(renamed.picture.status, 0, 'renaming the template mends it');
    await page.fill('#template-name', 'template.bmp');
    await settled(page);
  });

  test('uploads: a BMP keeps its header only; PNG, JPEG and GIF are offered a template of their size; hostile headers are explained', async () => {
    await setText(page, 'template.bmp\nout.bmp\nif:x<3\nthen:0,0,255\nelse:y,y,y\n');
    const big = join(artifacts, 'big.bmp');
    writeFileSync(big, header(20, 10));
    truncateSync(big, 200 * 1024 * 1024);
    await page.setInputFiles('#template-file', big);
    await page.waitForFunction(() => window.rulepaint.template.upload?.fileName === 'big.bmp');
    let state = await settled(page);
    assert.equal(await page.evaluate(() => window.rulepaint.template.upload.header.length), 54, 'only the header is kept');
    assert.deepEqual([state.picture.width, state.picture.height], [20, 10]);
    rmSync(big);
    assert.match(await page.textContent('#template-note'), /big\.bmp \(209,715,200 bytes/);

    const png = Buffer.from('89504e470d0a1a0a0000000d4948445200000280000001e00806000000', 'hex');
    const gif = Buffer.concat([Buffer.from('GIF89a'), Buffer.from([0x40, 0x01, 0xc8, 0x00, 0, 0, 0])]);
    const jpeg = Buffer.from('ffd8ffe000104a46494600010100000100010000ffc0001108007800a003012200021101031101', 'hex');
    for (const [name, buffer, size] of [['photo.png', png, '640 × 480'], ['anim.gif', gif, '320 × 200'], ['shot.jpg', jpeg, '160 × 120']]) {
      await page.setInputFiles('#template-file', { name, mimeType: 'application/octet-stream', buffer });
      await page.waitForFunction((n) => document.getElementById('notice').textContent.includes(n), name);
      assert.match(await page.textContent('#notice'), new RegExp(`${name.replace('.', '\\.')} is a (PNG|GIF|JPEG) picture of ${size}, not a BMP`));
      assert.equal(await page.textContent('#template-offer'), `Use a ${size} BMP template`);
    }
    await page.click('#template-offer');
    await page.waitForFunction(() => window.rulepaint.template.upload === null);
    state = await settled(page);
    assert.deepEqual([state.picture.width, state.picture.height, state.template.upload], [160, 120, null]);

    const hostile = [
      ['huge.bmp', header(65535, 65535), /At 65535 × 65535 the picture would take 12,884,508,729 bytes/],
      ['short.bmp', basicTemplate.subarray(0, 20), /too short for a bitmap header/],
      ['text.bmp', Buffer.from('hello, this is not a bitmap at all, but it is long enough to be read as one'), /does not begin with 'BM'/],
    ];
    for (const [name, buffer, message] of hostile) {
      await page.setInputFiles('#template-file', { name, mimeType: 'image/bmp', buffer });
      await page.waitForFunction((n) => window.rulepaint.template.upload?.fileName === n, name);
      await settled(page);
      const said = await page.evaluate(() => [document.getElementById('overlay').textContent, document.getElementById('stdout').textContent, ...window.rulepaint.state().diagnostics.map((d) => d.message)].join('\n'));
      assert.match(said, message, name);
    }
    await setSize(page, 256, 256);
  });

  test('a picture slower than 200 ms shows its bands and a Stop button; stopped, the page says so for the current text and template', async () => {
    // Nine rules that serve few pixels, each tried at every pixel, dividing by values that
    // vary along a row (none can be decided before painting, as a remainder that can never
    // be 99 could), over 128 M pixels: well over 200 ms on 15 workers of an idle machine
    // (8192 x 8192 could finish just under it).
    const rule = 'if:(x*y/(x%7+1)+y*y/(y%5+1))%(x%9+2)=9\nthen:x/3,y/5,x*y/7\n';
    await setSize(page, 64, 64);
    await setText(page, `template.bmp\nout.bmp\n${rule.repeat(9)}if:1\nthen:x*y/3%256,x/5*y%256,(x+y)/7%256\n`);
    // Only the template changes; Stop is pressed the moment progress shows.
    const progress = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const box = document.getElementById('progress');
          const before = { hidden: box.hidden, said: document.getElementById('progress-text').textContent };
          const observer = new MutationObserver(() => {
            if (box.hidden) return;
            observer.disconnect();
            const said = document.getElementById('progress-text').textContent;
            document.getElementById('stop').click();
            resolve(said);
          });
          observer.observe(box, { attributes: true });
          window.rulepaint.setTemplate({ width: 8192, height: 16384 });
          // What the page showed, should this fail.
          setTimeout(() => resolve(`no progress shown within 10 s: before ${JSON.stringify(before)}, now ${box.hidden}, ${JSON.stringify(window.rulepaint.state().picture)}`), 10000);
        }),
    );
    // A picture of 8192 x 16384 goes to every painter (one in a one-core browser).
    const workers = await page.evaluate(() => window.rulepaint.workers);
    assert.match(progress, workers > 1 ? new RegExp(`^painting: \\d+ of ${workers} bands$`) : /^painting, in one band…$/);
    await page.waitForSelector('#progress', { state: 'hidden' });
    const stopped = await settled(page);
    assert.equal(stopped.picture, null, 'no picture is on show for the stopped edit');
    assert.deepEqual(
      await page.evaluate(() => ['overlay', 'status', 'size-caption'].map((id) => document.getElementById(id).textContent)),
      ['Stopped: the picture was not finished. Edit the text or the template to paint again.', 'stopped: not painted', ''],
      'after the check of the same text the message stays',
    );
    await setSize(page, 32, 32);
    const state = await setText(page, 'template.bmp\nout.bmp\nif:1\nthen:1,2,3\n');
    assert.equal(state.picture.written, 32 * 32, 'the next edit paints');
  });
});

describe('gallery, downloads and views', () => {
  test('an example over changed text: its notice\'s Undo brings back that text and size, even after typing', async () => {
    const mine = 'template.bmp\nout.bmp\n# mine\nif:1\nthen:5,5,5\n';
    await setSize(page, 48, 20);
    await setText(page, mine);
    await page.click('#gallery button[data-example=checkerboard]');
    await page.waitForFunction(() => window.rulepaint.text.includes('Squares'));
    assert.match(await page.textContent('#notice'), /Undo/);
    // Typing after the example: Undo still brings back exactly what it names.
    await page.click('.cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('# more');
    await page.click('#notice button:text("Undo")');
    await page.waitForFunction((t) => window.rulepaint.text === t, mine);
    const state = await settled(page);
    assert.deepEqual([state.template.width, state.template.height, state.template.upload, await page.inputValue('#template-width')], [48, 20, null, '48']);
  });

  test('downloads are disabled, with the reason, when there is nothing to download', async () => {
    await setText(page, 'template.bmp\nout.bmp\nif:\n');
    assert.deepEqual(await page.evaluate(() => [document.getElementById('download-bmp').disabled, document.getElementById('download-png').disabled]), [true, true]);
    assert.match(await page.textContent('#download-reason'), /Nothing to download/);
    await setText(page, 'template.bmp\nout.bmp\nif:1\nthen:1,2,3\n');
    assert.deepEqual(await page.evaluate(() => [document.getElementById('download-bmp').disabled, document.getElementById('download-reason').textContent]), [false, '']);
  });

  test('each warning once; the rule map and its legend jump to the lines', async () => {
    await setSize(page, 6, 4);
    await setText(page, 'template.bmp\nout.bmp\nif:x<3\nthen:0,0,255\nelse:255,0,0\n');
    const body = await page.evaluate(() => document.body.innerText);
    assert.equal(body.split('not a multiple of 4').length - 1, 1, 'the width warning stands once on the page');
    await setSize(page, 30, 20);
    await page.check('#rule-map');
    await page.waitForSelector('#legend:not([hidden]) button');
    const legend = await page.$$eval('#legend button', (buttons) => buttons.map((b) => b.textContent));
    assert.deepEqual(legend, ['rule 1, then (line 4)', 'rule 1, else (line 5)']);
    await page.click('#legend button:text("rule 1, else (line 5)")');
    assert.equal(await page.textContent('.cm-activeLine'), 'else:255,0,0');
    await page.screenshot({ path: join(artifacts, 'playground-rule-map.png') });
    await page.uncheck('#rule-map');
  });

  test('Vim keys as a toggle and an embed mode', async () => {
    await setText(page, 'template.bmp\nout.bmp\nif:1\nthen:1,2,3\n');
    await page.check('#vim');
    await page.waitForSelector('.cm-vimMode, .cm-fat-cursor', { timeout: 5000 });
    await page.click('.cm-content');
    await page.keyboard.press('Escape');
    await page.keyboard.type('ggdd');
    await page.waitForFunction(() => window.rulepaint.text.startsWith('out.bmp\n'));
    await page.keyboard.type('u');
    await page.waitForFunction(() => window.rulepaint.text.startsWith('template.bmp\n'));
    await page.uncheck('#vim');

    const context = await browser.newContext({ viewport: { width: 800, height: 500 } });
    const embed = await openPage(context, `${server.url}#embed=1`);
    const shown = await embed.evaluate(() => ['.top', '#diagnostics', '#picture', '#editor'].map((s) => document.querySelector(s).checkVisibility()));
    assert.deepEqual(shown, [false, false, true, true], 'picture and editor, no chrome');
    await embed.screenshot({ path: join(artifacts, 'playground-embed.png') });
    await context.close();
  });
});

test('a phone: picture, downloads and editor on the first screen; targets of 44 px, text of 16 px; the examples visibly scroll; the mark after byte 48 without soft wrap', async () => {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
  const phone = await openPage(context);
  await setText(phone, `template.bmp\nout.bmp\n# ${'a comment that runs past the mark '.repeat(2)}\nif:x<w/2\nthen:0,0,255\n`);
  await phone.click('.cm-line:nth-child(4)', { position: { x: 4, y: 4 } });
  const view = await phone.evaluate(() => {
    const r = (s) => document.querySelector(s).getBoundingClientRect();
    const visible = (e) => e.checkVisibility() && r(`#${e.id}`).bottom > 0;
    // What a thumb aims at: a control, or the label that holds a hidden one.
    const targets = [...document.querySelectorAll('button, select, input, .file-button, label.toggle')]
      .filter((e) => e.checkVisibility() && !e.closest('.toggle, .file-button, .cm-editor') && e.getBoundingClientRect().width > 2)
      .map((e) => [e.id || e.className || e.textContent, Math.round(e.getBoundingClientRect().width), Math.round(e.getBoundingClientRect().height)])
      .filter(([, w, h]) => w < 44 || h < 44);
    const texts = [...document.querySelectorAll('.cm-content, #inspector, #diagnostics li, #stdout, button, select, input[type=text], input[type=number], .note')]
      .filter((e) => e.checkVisibility())
      .map((e) => [e.id || e.className, parseFloat(getComputedStyle(e).fontSize)])
      .filter(([, size]) => size < 16);
    const gallery = document.getElementById('gallery');
    const scroller = document.querySelector('#editor .cm-scroller');
    void visible;
    return {
      targets, texts,
      galleryScrolls: gallery.scrollWidth > gallery.clientWidth && getComputedStyle(gallery).overflowX === 'auto' && getComputedStyle(gallery).maskImage !== 'none',
      picture: r('#picture'), editor: r('#editor'), zip: r('#download-zip'), share: r('#share'), mark: r('.cm-cut-mark'), line: r('.cm-line:nth-child(3)'),
      editorScrolls: scroller.scrollWidth > scroller.clientWidth, width: document.documentElement.scrollWidth,
    };
  });
  assert.deepEqual(view.targets, [], 'targets smaller than 44 x 44 px');
  assert.deepEqual(view.texts, [], 'text smaller than 16 px');
  assert.ok(view.galleryScrolls, 'the examples scroll sideways, with a fading edge');
  assert.ok(view.picture.bottom <= 844 && view.picture.height > 100, `the picture is on the first screen (${JSON.stringify(view.picture)})`);
  for (const name of ['zip', 'share']) assert.ok(view[name].bottom <= view.editor.top && view[name].top > view.picture.bottom, `${name}: next to the picture, above the editor`);
  assert.ok(view.editor.top < 844 - 150, 'the editor on the first screen too');
  assert.ok(Math.abs(view.mark.top - view.line.top) < 4 && view.editorScrolls, `the mark stays on its line, reached by scrolling the editor (${JSON.stringify(view.mark)})`);
  assert.ok(view.width <= 390, 'no sideways scrolling of the page');
  await phone.screenshot({ path: join(artifacts, 'playground-phone.png') });
  await context.close();
});

test('an embed fits any frame: the whole picture shows in a 400 x 300 frame and in a 1000 x 240 one', async () => {
  const context = await browser.newContext({ viewport: { width: 1100, height: 700 } });
  const host = await context.newPage();
  for (const [width, height] of [[400, 300], [1000, 240]]) {
    await host.setContent(`<iframe src="${server.url}#embed=1&w=64&h=48&rules=${Buffer.from('template.bmp\nout.bmp\nif:1\nthen:0,0,255\n').toString('base64url')}" width="${width}" height="${height}" style="border:0"></iframe>`);
    const frame = await (await host.$('iframe')).contentFrame();
    await frame.waitForSelector('body[data-ready=true]');
    await settled(frame);
    const [stage, shown] = await frame.evaluate(() => ['stage', 'picture'].map((id) => document.getElementById(id).getBoundingClientRect().toJSON()));
    assert.ok(shown.height > 20, `${width} x ${height}: a picture of some size (${JSON.stringify(shown)})`);
    assert.ok(shown.left >= stage.left && shown.right <= stage.right && shown.top >= stage.top && shown.bottom <= stage.bottom, `${width} x ${height}: the picture inside its stage`);
    assert.ok(stage.bottom <= height && stage.right <= width, `${width} x ${height}: the stage inside the frame`);
  }
  await context.close();
});

test('screen readers hear the result of a change once, never a pointer\'s move; the output keeps its name; a click pins the inspector', async () => {
  await setSize(page, 64, 64);
  await setText(page, 'template.bmp\nout.bmp\nif:x<32\nthen:0,0,255\n');
  // The page's own live regions (the editor keeps one for its own announcements, such as search's).
  const live = await page.$$eval('[aria-live], [role=status], [role=alert], [role=log]', (all) => all.filter((e) => !e.closest('.cm-editor')).map((e) => e.id).sort());
  assert.deepEqual(live, ['announce', 'notice', 'template-note']);
  await page.evaluate(() => {
    window.heard = [];
    new MutationObserver(() => document.getElementById('announce').textContent && window.heard.push(document.getElementById('announce').textContent)).observe(document.getElementById('announce'), { childList: true, characterData: true, subtree: true });
  });
  const region = () => page.locator('.run-output').ariaSnapshot();
  const named = await region();
  await page.click('.cm-content');
  await page.keyboard.press('Control+End');
  await page.keyboard.type('if:1\nthen:9,9,9\n');
  await settled(page);
  assert.match(named, /region "Output"/);
  assert.match(await region(), /region "Output"/);
  const box = await page.locator('#picture').boundingBox();
  const beforePointing = await page.evaluate(() => window.heard.length);
  for (let k = 0; k < 8; ++k) await page.mouse.move(box.x + 5 + 6 * k, box.y + 5 + 3 * k);
  await page.waitForTimeout(100);
  assert.equal(await page.evaluate(() => window.heard.length), beforePointing, 'pointing is not announced');
  await page.mouse.click(box.x + 10, box.y + 10);
  await page.waitForFunction(() => document.getElementById('inspector').textContent.startsWith('pinned, '));
  const pinned = await page.textContent('#inspector');
  await page.mouse.move(box.x + box.width - 5, box.y + box.height - 5);
  await page.waitForTimeout(100);
  assert.equal(await page.textContent('#inspector'), pinned, 'a pinned inspector stays on its pixel');
  await page.mouse.click(box.x + 10, box.y + 10);
  const heard = await page.evaluate(() => window.heard);
  assert.ok(heard.length >= 1 && heard.length <= 'if:1\nthen:9,9,9\n'.length, `one announcement a settled result at most (${heard.length})`);
  assert.match(heard.at(-1), /^rulepaint succeeds \(exit status 0\): 64 × 64 picture; /);
  await page.mouse.move(0, 0);
});


test('hostile share links: nothing runs, nothing hangs, the page says what was wrong', async () => {
  const b64 = (text) => Buffer.from(text).toString('base64url');
  const script = '<img src=x onerror="window.__ran=1"><script>window.__ran=1</script>';
  const cases = [
    [`w=40&h=30&rules=${b64(`template.bmp\nout.bmp\n# ${script}\nif:1\nthen:1,2,3\n`)}&name=${b64(`${script}.bmp`)}`, null, (s) => s.text.includes(script) && s.template.name === `${script}.bmp`],
    [`w=40&h=30&rules=%%%not-base64`, /rules do not decode/, (s) => s.text !== null],
    [`w=40&h=30&rules=${Buffer.from([0xff, 0xfe, 0x41]).toString('base64url')}`, /rules do not decode/, () => true],
    [`w=99999999&h=-3&rules=${b64('template.bmp\nout.bmp\nif:1\nthen:1,2,3\n')}`, /width "99999999" is not a whole number.*height "-3"/, (s) => s.template.width !== 99999999],
    [`w=1e9&h=NaN&rules=${b64('template.bmp\nout.bmp\n')}`, /width "1e9"/, () => true],
    [`w=65535&h=65535&rules=${b64('template.bmp\nout.bmp\nif:1\nthen:1,2,3\n')}`, /the picture would take/, (s) => s.picture.refused !== false],
    [`rules=${'A'.repeat(1536 * 1024)}`, /was not opened/, () => true],
  ];
  for (const [fragment, said, holds] of cases) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const p = await openPage(context, `${server.url}#${fragment}`);
    const state = await settled(p);
    const words = await p.evaluate(() => document.body.innerText);
    if (said) assert.match(words, said, fragment.slice(0, 60));
    assert.ok(holds(state), `${fragment.slice(0, 60)}: ${JSON.stringify(state).slice(0, 200)}`);
    assert.equal(await p.evaluate(() => window.__ran), undefined, 'no script from the link ran');
    assert.equal(await p.evaluate(() => document.querySelectorAll('img[src], img[onerror], script:not([src])').length), 0, 'no markup from the link');
    assert.deepEqual(p.errors, []);
    await context.close();
  }
});

test('the header handed to a band, the map and the inspector is the one they read from a device; a regular file is read as the tool reads it; the limit on those bytes', async () => {
  const rules = 'out.bmp\nif:x<w/2\nthen:1,2,3\nelse:4,5,6\n';
  const small = [...header(8, 4)];
  // [line 1, the folder's template or none, the header handed, what every call sees: [width, height] or 'refused']
  const cases = [
    ['/dev/urandom', null, small, [8, 4]],
    ['/dev/urandom', null, [...header(65535, 65535)], 'refused'],
    ['template.bmp', [...header(8, 4)], [...header(16, 16)], [8, 4]], // the file itself, not the handed bytes
  ];
  for (const [line1, template, handed, sees] of cases) {
    const seen = await page.evaluate(
      async ({ text, template, handed }) => {
        const worker = new Worker('worker.js');
        let id = 0;
        const call = (kind, payload) =>
          new Promise((resolve) => {
            const mine = ++id;
            worker.addEventListener('message', function answer(event) {
              if (event.data.id !== mine) return;
              worker.removeEventListener('message', answer);
              resolve(event.data.error ? { error: event.data.error.message } : event.data.result);
            });
            worker.postMessage({ id: mine, kind, ...payload });
          });
        const files = { 'config.txt': new TextEncoder().encode(text) };
        if (template) files['template.bmp'] = Uint8Array.from(template);
        const header = Uint8Array.from(handed);
        const out = [];
        for (const band of [0, 1]) {
          const r = await call('band', { files, band, bands: 2, header });
          out.push(r.status === -2 ? 'refused' : [r.width, r.height, r.header ? [...r.header].join() === [...(template ?? handed)].join() : null]);
          const m = await call('map', { files, band, bands: 2, header });
          out.push(m.error ? 'refused' : [m.width, m.height]);
        }
        const p = await call('inspect', { files, x: 1, y: 1, header });
        out.push(p.stops ? 'refused' : [p.rule, p.branch]);
        worker.terminate();
        return out;
      },
      { text: `${line1}\n${rules}`, template, handed },
    );
    const expected = sees === 'refused' ? Array(5).fill('refused') : [[...sees, true], sees, [...sees, true], sees, [0, 'then']];
    assert.deepEqual(seen, expected, `${line1}, handed ${handed.length} bytes`);
  }
});

test('hostile templates on line 1, the rule map on: one header a paint for every band, the map and the inspector; no uncaught error', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const p = await openPage(context);
  await p.check('#rule-map');
  const rules = 'out.bmp\nif:x<w/2\nthen:1,2,3\nelse:4,5,6\n';
  // [line 1, whether the native binary gives the same answer to compare with]
  const cases = [['/dev/urandom', false], ['/dev/random', false], ['/dev/null', true], ['/dev/tty', false], ['/', true], ['config.txt', true], ['.', true]];
  for (const [name, comparable] of cases) {
    const text = `${name}\n${rules}`;
    const state = await setText(p, text);
    const { x, y } = await p.evaluate(() => document.getElementById('picture').getBoundingClientRect());
    await p.mouse.move(x + 2, y + 2);
    await p.waitForTimeout(50);
    if (comparable) {
      const native = nativeRun({ 'config.txt': Buffer.from(text), 'template.bmp': basicTemplate });
      assert.deepEqual([state.picture.status, await p.textContent('#stdout')], [native.status, native.stdout], name);
    }
    const map = await p.evaluate(() => {
      const m = document.getElementById('map');
      return m.hidden ? null : [m.width, m.height];
    });
    if (map) assert.deepEqual(map, [state.picture.width, state.picture.height], `${name}: the map is of the picture`);
  }
  // Through window.rulepaint, in many bands: every paint one picture, its file as long as its header says.
  for (let i = 0; i < 4; ++i) {
    const result = await p.evaluate(async (t) => {
      const r = await window.rulepaint.paint({ 'config.txt': new TextEncoder().encode(t) }, { bands: 8 });
      return { refused: r.refused, written: r.written, length: r.file?.length ?? null, width: r.width, height: r.height, header: r.file ? [...r.file.slice(18, 20), ...r.file.slice(22, 24)] : null };
    }, `/dev/urandom\n${rules}`);
    if (result.length !== null) {
      assert.equal(result.length, 54 + 3 * result.written);
      assert.deepEqual([result.header[0] | (result.header[1] << 8), result.header[2] | (result.header[3] << 8)], [result.width, result.height]);
    }
  }
  assert.deepEqual(p.errors, []);
  await context.close();
});

test('timings from a key to the picture on screen, examples/basic and ten heavy rules (W4), 256 to 4096 squared (medians of 11)', async (t) => {
  // Measurements, not assertions: the figures go to the artifacts and bench/RESULTS.md.
  const timings = { workers: await page.evaluate(() => window.rulepaint.workers), cores: await page.evaluate(() => navigator.hardwareConcurrency) };
  const heavy = readFileSync(join(repo, 'bench', 'workloads', 'w4_many_rules', 'config.txt'), 'latin1').replace(/^[^\n]*\n/, 'template.bmp\n');
  for (const [name, text] of [['basic', basicText], ['W4', heavy]]) {
    await setText(page, `${text.replace(/\n*$/, '\n')}# 0\n`);
    for (const size of [256, 1024, 2048, 4096]) {
      await setSize(page, size, size);
      // The caret at the end of the last line, a comment: each key changes the text alone.
      await page.click('.cm-content');
      await page.keyboard.press('Control+End');
      await page.keyboard.press('ArrowUp');
      await page.keyboard.press('End');
      const samples = { drawn: [], frame: [] };
      for (let k = 0; k < 11; ++k) {
        const painted = page.evaluate(() => new Promise((resolve) => window.addEventListener('rulepaint-painted', (e) => resolve(e.detail), { once: true })));
        await page.keyboard.press(`Digit${k % 10}`);
        const detail = await painted;
        assert.equal(detail.width, size);
        samples.drawn.push(detail.ms);
        samples.frame.push(detail.frameMs);
        await page.keyboard.press('Backspace');
        await settled(page);
      }
      const median = (list) => [...list].sort((x, y) => x - y)[5];
      timings[`${name} ${size}x${size}`] = {
        to_frame_median_ms: Number(median(samples.frame).toFixed(1)),
        to_drawn_median_ms: Number(median(samples.drawn).toFixed(1)),
        to_frame_min_ms: Number(Math.min(...samples.frame).toFixed(1)),
        to_frame_max_ms: Number(Math.max(...samples.frame).toFixed(1)),
      };
    }
  }
  writeFileSync(join(artifacts, 'repaint-timings.json'), JSON.stringify(timings, null, 2));
  t.diagnostic(`timings from a key to the picture on screen: ${JSON.stringify(timings)}`);
  console.log(`# timings from a key to the picture on screen: ${JSON.stringify(timings)}`);
  await setSize(page, 256, 256);
});


test('screenshots: desktop and the dark scheme, usable from the keyboard', async () => {
  await page.click('#gallery button[data-example=basic]');
  await setText(page, basicText);
  const box = await page.locator('#picture').boundingBox();
  await page.mouse.move(box.x + box.width * 0.3, box.y + box.height * 0.62);
  await page.waitForFunction(() => document.getElementById('inspector').dataset.pending === 'false');
  await page.screenshot({ path: join(artifacts, 'playground-1280x800.png') });
  const dark = await browser.newContext({ viewport: { width: 1280, height: 800 }, colorScheme: 'dark' });
  const night = await openPage(dark);
  await settled(night);
  await night.screenshot({ path: join(artifacts, 'playground-dark.png') });
  await night.focus('#picture');
  await night.keyboard.press('ArrowRight');
  await night.keyboard.press('ArrowUp');
  await night.waitForFunction(() => document.getElementById('inspector').textContent.startsWith('x = 1, y = 1'));
  await dark.close();
  assert.deepEqual(page.errors, []);
});
