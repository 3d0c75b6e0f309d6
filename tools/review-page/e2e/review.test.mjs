// The review page as an analyst uses it, in headless chromium: page to a
// trace, set its pick by a click, mark the next one bad, save, and check
// the picks file, which `calfirst --picks` then reports; a mixed batch on a
// small screen, each file its own panel, the warned and off-trend picks
// reached by the jump keys; --window auto shown as the analysed window.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launch } from './browser.mjs';
import { startReview } from './review_server.mjs';
import { writeRefractionShot } from './survey_files.mjs';

const exe = process.env.CALFIRST_EXE;
const samples = process.env.CALFIRST_SAMPLES_DIR;
const realShot = join(samples, '..', 'tests', 'fixtures', '20180307_031245000.0.seg2');
const work = join(process.env.REVIEW_E2E_WORK || '/tmp', `review_e2e_${process.pid}`);
let browser;

before(async () => {
  assert.ok(exe && samples, 'CALFIRST_EXE and CALFIRST_SAMPLES_DIR must be set');
  rmSync(work, { recursive: true, force: true });
  mkdirSync(work, { recursive: true });
  browser = await launch();
});
after(async () => {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
});

function picksRows(path) {
  const [header, ...lines] = readFileSync(path, 'utf8').trim().split('\n');
  assert.equal(header, 'file,trace,onset_index,onset_time,source,status');
  return lines.map((l) => {
    const [file, trace, onset, time, source, status] = l.split(',');
    return { file, trace: Number(trace), onset: onset === '' ? null : Number(onset), time, source, status };
  });
}

// A page on the run, which fails the test on any script error or request
// that leaves the machine.
async function open(review, viewport) {
  const page = await browser.newPage({ viewport });
  const origin = new URL(review.url).origin;
  const token = new URL(review.url).searchParams.get('token');
  const problems = [];
  page.on('request', (r) => r.url().startsWith(origin) || problems.push(`fetched ${r.url()}`));
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('dialog', (d) => d.accept());
  await page.goto(review.url);
  await page.waitForFunction(() => document.body.dataset.shown !== undefined);
  const api = (path) =>
    page.evaluate(([p, t]) => fetch(p, { headers: { Authorization: `Bearer ${t}` } }).then((r) => r.json()), [path, token]);
  return { page, api, problems };
}

// Presses the key and waits for the page to show what it leads to.
async function press(page, key) {
  const before = await page.evaluate(() => document.body.dataset.shown);
  await page.keyboard.press(key);
  await page.waitForFunction((b) => document.body.dataset.shown !== b, before);
}

const text = (page, id) => page.textContent(`#${id}`);
const currentId = async (page) => Number((await text(page, 'where')).match(/^Trace (\d+) of/)[1]) - 1;

test('pick, mark bad, save, and use the picks', { timeout: 60_000 }, async () => {
  const picks = join(work, 'picks.csv');
  const review = await startReview(exe, ['--picks', picks, '-j', '2', samples]);
  assert.equal(new URL(review.url).hostname, '127.0.0.1');
  try {
    const { page, api, problems } = await open(review, { width: 1280, height: 800 });
    assert.match(await text(page, 'where'), /^Trace 1 of \d+ · /);
    assert.ok(!page.url().includes('token='), 'the token stays out of the address bar');
    const token = new URL(review.url).searchParams.get('token');
    assert.deepEqual(await page.context().cookies(), [], 'no cookie holds the token');
    const apiCalls = [];
    page.on('request', (r) => r.url().includes('/api/') && apiCalls.push(r.headers()));

    // A on an untouched trace changes nothing, and the page says so.
    await page.keyboard.press('a');
    await page.waitForFunction(() => document.getElementById('message').textContent.includes('already'));
    assert.match(await text(page, 'message'), /nothing to save/);
    assert.equal(await text(page, 'unsaved'), 'all saved');

    // Page with the keyboard to the third trace and set its onset.
    await press(page, 'ArrowRight');
    await press(page, 'ArrowRight');
    assert.match(await text(page, 'where'), /^Trace 3 of/);
    const over = await page.locator('#trace-plot .u-over').boundingBox();
    await page.mouse.click(over.x + over.width * 0.3, over.y + over.height / 2);
    await page.waitForFunction(() => document.getElementById('message').textContent.includes('not saved yet'));
    const third = await api('/api/traces/2');
    assert.equal(third.pick.source, 'manual');
    const manual = third.pick.onsetIndex;
    assert.ok(Math.abs(manual - third.samples * 0.3) < third.samples * 0.02, `pick at ${manual}`);
    await page.waitForFunction(() => document.getElementById('unsaved').textContent === '1 unsaved change');

    // Zoom by dragging, then back to the whole trace; the pick stays.
    await page.mouse.move(over.x + over.width * 0.2, over.y + 40);
    await page.mouse.down();
    await page.mouse.move(over.x + over.width * 0.5, over.y + 40, { steps: 5 });
    await page.mouse.up();
    await page.keyboard.press('0');

    // The next trace is marked bad with its key, then everything saved.
    await press(page, 'ArrowRight');
    await page.keyboard.press('b');
    await page.waitForFunction(() => document.getElementById('bad').textContent === 'Mark good');
    assert.equal(await text(page, 'unsaved'), '2 unsaved changes');
    await page.click('#save');
    await page.waitForFunction(() => document.getElementById('message').textContent.startsWith('Saved'));
    assert.equal(await text(page, 'unsaved'), 'all saved');

    const rows = picksRows(picks);
    assert.equal(rows[2].source, 'manual');
    assert.equal(rows[2].onset, manual);
    assert.equal(rows[3].status, 'bad');
    assert.ok(rows.filter((r) => r.source === 'manual').length === 1 && rows.filter((r) => r.status === 'bad').length === 1);

    assert.ok(apiCalls.length > 0);
    assert.ok(
      apiCalls.every((h) => h.authorization === `Bearer ${token}` && !('cookie' in h)),
      'every API call carries the token in its header and sends no cookie',
    );

    // Back on the picked trace, the saved manual pick is shown.
    await press(page, 'ArrowLeft');
    await page.waitForFunction(() => document.getElementById('trace-title').textContent.includes('manual pick'));
    // A reload has lost the token, and says where to find it.
    const reloaded = await browser.newPage();
    reloaded.on('pageerror', (e) => problems.push(e.message));
    await reloaded.goto(new URL(review.url).origin + '/');
    await reloaded.waitForFunction(() => document.getElementById('message').textContent.includes('open the address'));
    await reloaded.close();
    await page.click('#quit');
    assert.equal(await review.exited, 0);
    assert.deepEqual(problems, []);

    // The saved picks in the tool's own rows.
    const out = execFileSync(exe, ['--picks', picks, '--format', 'jsonl', '-q', '-j', '2', samples], { encoding: 'utf8' });
    const lines = out.trim().split('\n').map((l) => JSON.parse(l));
    const byKey = new Map(lines.map((r) => [`${r.file}#${r.trace}`, r]));
    assert.equal(byKey.get(`${third.file}#${third.trace}`).pick.source, 'manual');
    assert.equal(byKey.get(`${third.file}#${third.trace}`).pick.onsetIndex, manual);
    assert.equal(lines.length, rows.length - 1, 'the bad trace is left out');
  } finally {
    review.child.kill('SIGTERM');
  }
});

test('a mixed batch on a small screen: file panels, warnings, the trend and the jump keys', { timeout: 60_000 }, async () => {
  // A refraction shot in SEG-Y, its traces written far offset first, one of
  // them a later phase five periods on; the real SEG-2 shot; the bundled
  // cross-hole survey, in SEG-2 files of other lengths.
  const line = join(work, 'line_a.sgy');
  const truth = writeRefractionShot(line, {
    receivers: 24,
    order: [...Array(24).keys()].reverse(),
    moved: new Map([[9, 5]]),
    coordinates: false,
  });
  const movedOffset = truth.find((t) => t.moved).offset;
  const survey = join(samples, 'crosshole_survey', 'shots');
  const review = await startReview(exe, ['--picks', join(work, 'mixed.csv'), '--profile-axis', 'offset', '-j', '2',
    realShot, line, survey]);
  try {
    const { page, api, problems } = await open(review, { width: 1024, height: 640 });
    const session = await api('/api/session');
    assert.deepEqual(session.gathers.map((g) => g.name), [realShot, line, ...['06', '14', '22', '30'].map((d) => join(survey, `shot_${d}m.sg2`))]);

    // Everything fits: no scrolling, each plot whole in the window.
    await page.screenshot({ path: process.env.REVIEW_SCREENSHOT || join(work, 'mixed_1024x640.png') });
    const inside = async (selector) => {
      const box = await page.locator(selector).first().boundingBox();
      assert.ok(box && box.width > 150 && box.height > 50, `${selector} is drawn: ${JSON.stringify(box)}`);
      assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= 1024 && box.y + box.height <= 640,
        `${selector} lies in the window: ${JSON.stringify(box)}`);
      return box;
    };
    const sectionBox = await inside('#section');
    const plotBox = await inside('#trace-plot canvas');
    await inside('#ratio-plot canvas');
    assert.deepEqual(await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.scrollHeight]), [1024, 640]);

    // The real shot first: its own panel, its warning said.
    assert.equal(await text(page, 'gather-name'), realShot);
    assert.match(await text(page, 'section-range'), /^file panel 1 of 6: traces 1–1 · by offset/);
    assert.match(await text(page, 'trace-notes'), /short-pretrigger: an arrival at sample 120/);
    assert.match(await text(page, 'trace-title'), /rejected/);

    // The SEG-Y shot on the next page, by offset, its later phase ringed.
    await press(page, 'PageDown');
    assert.equal(await text(page, 'gather-name'), line);
    const seg = session.gathers[1];
    const list = (await api(`/api/traces?first=${seg.first}&count=${seg.count}`)).traces;
    assert.deepEqual(list.map((t) => t.place), truth.map((t) => t.offset).sort((a, b) => a - b));
    assert.deepEqual(list.filter((t) => t.trend && t.trend.outlier).map((t) => t.place), [movedOffset]);
    const marked = list.find((t) => t.place === movedOffset).id;
    assert.match(await text(page, 'doubts'), /^to check 2 · fair 0 · off trend 1/);

    // N and P go round the picks in doubt, those to check first: here the
    // warned shot and the marked trace.
    const letters = session.doubts;
    const doubted = [...letters].map((l, id) => ({ l, id })).filter((d) => d.l !== '-');
    const expected = [...doubted.filter((d) => d.l === 'c'), ...doubted.filter((d) => d.l === 'f')].map((d) => d.id);
    assert.ok(expected.includes(0) && expected.includes(marked), `in doubt: ${expected}`);
    await press(page, 'Home');
    const visited = [];
    for (let k = 0; k < expected.length; ++k) {
      await press(page, 'n');
      visited.push(await currentId(page));
      if (visited.at(-1) === marked) {
        assert.match(await text(page, 'trace-title'), /off trend/);
        assert.match(await text(page, 'message'), /off its gather's trend: [\d.]+ periods later/);
        assert.match(await text(page, 'trace-notes'), /off trend: [\d.]+ periods later/);
      }
    }
    assert.deepEqual(visited, [...expected.slice(1), expected[0]]);
    assert.match(await text(page, 'message'), /round again/);
    await press(page, 'p');
    assert.equal(await currentId(page), expected.at(-1));

    // Marked bad, it leaves the trend: the count follows.
    await page.fill('#goto', String(marked + 1));
    await page.press('#goto', 'Enter');
    await page.waitForFunction((n) => document.getElementById('where').textContent.startsWith(`Trace ${n} of`), marked + 1);
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('b');
    await page.waitForFunction(() => /off trend 0/.test(document.getElementById('doubts').textContent));

    // ? lists every key the page takes.
    await page.keyboard.press('?');
    await page.waitForSelector('#help', { state: 'visible' });
    const help = await text(page, 'help-keys');
    for (const does of ['next trace', 'next pick in doubt', 'previous pick in doubt', 'mark the trace bad', 'back to the automatic pick',
      'zoom in around the pick', 'save', 'next section page']) {
      assert.ok(help.includes(does), `the help says ${does}`);
    }
    await page.keyboard.press('Escape');
    await page.waitForSelector('#help', { state: 'hidden' });

    // The bar under the section shares the height; both plots stay whole.
    const bar = await page.locator('#splitter').boundingBox();
    await page.mouse.move(bar.x + bar.width / 2, bar.y + 3);
    await page.mouse.down();
    await page.mouse.move(bar.x + bar.width / 2, bar.y + 60, { steps: 4 });
    await page.mouse.up();
    await page.waitForFunction((h) => document.getElementById('section').getBoundingClientRect().height > h + 40, sectionBox.height);
    await page.waitForFunction((h) => {
      const plot = document.querySelector('#trace-plot canvas').getBoundingClientRect();
      return plot.height < h - 20 && plot.bottom <= 640;
    }, plotBox.height);
    await page.click('#quit');
    assert.equal(await review.exited, 0);
    assert.deepEqual(problems, []);
  } finally {
    review.child.kill('SIGTERM');
  }
});

test('--window auto on the command line is the analysed window on the page', { timeout: 30_000 }, async () => {
  const review = await startReview(exe, ['--picks', join(work, 'auto.csv'), '--window', 'auto', realShot]);
  try {
    const { page, api, problems } = await open(review, { width: 1024, height: 640 });
    const [shot] = (await api('/api/traces?first=0&count=1')).traces;
    assert.equal(shot.window.source, 'auto-arrival');
    assert.match(await text(page, 'trace-info'), new RegExp(`samples ${shot.window.first}–${shot.window.last}\\): --window auto, around the arrival`));
    assert.match(await text(page, 'trace-title'), /poor/);
    await page.click('#quit');
    assert.equal(await review.exited, 0);
    assert.deepEqual(problems, []);
  } finally {
    review.child.kill('SIGTERM');
  }
});

test('a long trace is drawn from its overview, and its samples come as it is zoomed', { timeout: 90_000 }, async () => {
  const dir = `${work}_long`;
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  // A million samples: noise, then a wave train from sample 600000.
  const samples = new Int16Array(1_000_000);
  for (let i = 0; i < samples.length; ++i) {
    const wave = i >= 600_000 ? 9000 * Math.exp(-(i - 600_000) / 400) * Math.sin(((i - 600_000) * 2 * Math.PI) / 96) : 0;
    samples[i] = Math.round(wave + 200 * Math.sin(i * 0.37));
  }
  const input = join(dir, 'long.raw');
  writeFileSync(input, Buffer.from(samples.buffer));
  const review = await startReview(exe, ['--raw', '--picks', join(dir, 'picks.csv'), input]);
  const browser = await launch();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 1000 } });
    const failures = [];
    page.on('pageerror', (e) => failures.push(e.message));
    const detail = page.waitForResponse((r) => /\/api\/traces\/0$/.test(r.url()));
    await page.goto(review.url);
    const first = await (await detail).json();
    assert.equal(first.data, null);
    assert.equal(first.envelope.min.length, 2048);
    await page.waitForSelector('#trace-plot canvas');

    // Zoomed in, the page asks for the stretch in view at its own width,
    // binned, then as the samples themselves.
    const stretch = () =>
      page.waitForResponse((r) => r.url().includes('/api/traces/0/samples?') && r.status() === 200, { timeout: 10_000 });
    const over = await page.locator('#trace-plot .u-over').boundingBox();
    let next = stretch();
    await page.mouse.move(over.x + over.width * 0.6, over.y + 40);
    await page.mouse.down();
    await page.mouse.move(over.x + over.width * 0.6 + 40, over.y + 40, { steps: 4 });
    await page.mouse.up();
    let part = await (await next).json();
    assert.ok(part.min && part.first > 550_000 && part.first < 650_000, `a binned stretch from ${part.first}`);
    for (let zoom = 0; zoom < 12 && !part.data; ++zoom) {
      next = stretch();
      await page.keyboard.press('+');
      part = await (await next).json();
    }
    assert.ok(Array.isArray(part.data), 'a narrow stretch comes as its samples');
    assert.deepEqual(part.data.slice(0, 3), Array.from(samples.slice(part.first, part.first + 3)));
    await page.click('#quit');
    assert.equal(await review.exited, 0);
    assert.deepEqual(failures, []);
  } finally {
    await browser.close();
    review.child.kill('SIGTERM');
    rmSync(dir, { recursive: true, force: true });
  }
});
