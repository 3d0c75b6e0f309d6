// The review page as an analyst uses it, in headless chromium: page to a
// trace, set its pick by a click, mark the next one bad, save, and check
// the picks file; then `calfirst --picks` reports what was saved.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { launch } from './browser.mjs';
import { startReview } from './review_server.mjs';

const exe = process.env.CALFIRST_EXE;
const samples = process.env.CALFIRST_SAMPLES_DIR;
const work = join(process.env.REVIEW_E2E_WORK || '/tmp', `review_e2e_${process.pid}`);

function picksRows(path) {
  const [header, ...lines] = readFileSync(path, 'utf8').trim().split('\n');
  assert.equal(header, 'file,trace,onset_index,onset_time,source,status');
  return lines.map((l) => {
    const [file, trace, onset, time, source, status] = l.split(',');
    return { file, trace: Number(trace), onset: onset === '' ? null : Number(onset), time, source, status };
  });
}

test('pick, mark bad, save, and use the picks', { timeout: 90_000 }, async () => {
  assert.ok(exe && samples, 'CALFIRST_EXE and CALFIRST_SAMPLES_DIR must be set');
  rmSync(work, { recursive: true, force: true });
  mkdirSync(work, { recursive: true });
  const picks = join(work, 'picks.csv');
  const review = await startReview(exe, ['--picks', picks, '-j', '2', samples]);
  const origin = new URL(review.url).origin;
  assert.equal(new URL(review.url).hostname, '127.0.0.1');

  const browser = await launch();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 1000 } });
    const offsite = [];
    const failures = [];
    page.on('request', (r) => r.url().startsWith(origin) || offsite.push(r.url()));
    page.on('pageerror', (e) => failures.push(e.message));
    page.on('dialog', (d) => d.accept());

    await page.goto(review.url);
    await page.waitForSelector('#trace-plot canvas');
    assert.match(await page.textContent('#where'), /^Trace 1 of \d+: /);
    assert.ok(!page.url().includes('token='), 'the token stays out of the address bar');
    const token = new URL(review.url).searchParams.get('token');
    assert.deepEqual(await page.context().cookies(), [], 'no cookie holds the token');
    const apiCalls = [];
    page.on('request', (r) => r.url().includes('/api/') && apiCalls.push(r.headers()));

    // Page with the keyboard to the third trace and set its onset.
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => document.getElementById('where').textContent.startsWith('Trace 3 of'));
    await page.waitForFunction(() => document.getElementById('trace-title').textContent.includes('trace 2'));
    const over = await page.locator('#trace-plot .u-over').boundingBox();
    await page.mouse.click(over.x + over.width * 0.3, over.y + over.height / 2);
    await page.waitForFunction(() => document.getElementById('message').textContent.includes('not saved yet'));
    const third = await page.evaluate(
      (t) => fetch('/api/traces/2', { headers: { Authorization: `Bearer ${t}` } }).then((r) => r.json()),
      token,
    );
    assert.equal(third.pick.source, 'manual');
    const manual = third.pick.onsetIndex;
    assert.ok(Math.abs(manual - third.samples * 0.3) < third.samples * 0.02, `pick at ${manual}`);
    assert.equal(await page.textContent('#unsaved'), '1 unsaved change');

    // Zoom by dragging, then back to the whole trace; the pick stays.
    await page.mouse.move(over.x + over.width * 0.2, over.y + 40);
    await page.mouse.down();
    await page.mouse.move(over.x + over.width * 0.5, over.y + 40, { steps: 5 });
    await page.mouse.up();
    await page.click('#zoom-all');

    // The next trace is marked bad with its key, then everything saved.
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => document.getElementById('where').textContent.startsWith('Trace 4 of'));
    await page.keyboard.press('b');
    await page.waitForFunction(() => document.getElementById('bad').textContent === 'Mark good');
    assert.equal(await page.textContent('#unsaved'), '2 unsaved changes');
    await page.click('#save');
    await page.waitForFunction(() => document.getElementById('message').textContent.startsWith('Saved'));
    assert.equal(await page.textContent('#unsaved'), 'all saved');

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
    await page.keyboard.press('ArrowLeft');
    await page.waitForFunction(() => document.getElementById('trace-title').textContent.includes('manual pick'));
    if (process.env.REVIEW_SCREENSHOT) await page.screenshot({ path: process.env.REVIEW_SCREENSHOT, fullPage: true });
    // A reload has lost the token, and says where to find it.
    const reloaded = await browser.newPage();
    reloaded.on('pageerror', (e) => failures.push(e.message));
    await reloaded.goto(origin + '/');
    await reloaded.waitForFunction(() => document.getElementById('message').textContent.includes('open the address'));
    await reloaded.close();
    await page.click('#quit');
    assert.equal(await review.exited, 0);
    assert.deepEqual(offsite, [], 'the page fetched nothing from elsewhere');
    assert.deepEqual(failures, []);

    // The saved picks in the tool's own rows.
    const out = execFileSync(exe, ['--picks', picks, '--format', 'jsonl', '-q', '-j', '2', samples], { encoding: 'utf8' });
    const lines = out.trim().split('\n').map((l) => JSON.parse(l));
    const key = (r) => `${r.file}#${r.trace}`;
    const byKey = new Map(lines.map((r) => [key(r), r]));
    assert.equal(byKey.get(`${third.file}#${third.trace}`).pick.source, 'manual');
    assert.equal(byKey.get(`${third.file}#${third.trace}`).pick.onsetIndex, manual);
    assert.equal(lines.length, rows.length - 1, 'the bad trace is left out');
    assert.ok(lines.every((r) => r.pick.source === 'manual' || r.pick.source === 'automatic'));
  } finally {
    await browser.close();
    review.child.kill('SIGTERM');
    rmSync(work, { recursive: true, force: true });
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
