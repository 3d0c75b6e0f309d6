// The README's picture of the review page: the bundled samples, the third
// trace's onset dragged a little earlier, zoomed in, the noise trace
// marked bad. Run from the repository's top folder:
//   node tools/review-page/e2e/screenshot.mjs build/test/tools/calfirst docs/review-page.png
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from './browser.mjs';
import { startReview } from './review_server.mjs';

const [exe, output] = process.argv.slice(2);
const work = mkdtempSync(join(tmpdir(), 'review-shot-'));
const review = await startReview(exe, ['--picks', join(work, 'picks.csv'), 'samples/']);
const browser = await launch();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 1120 } });
  await page.goto(review.url);
  await page.waitForSelector('#ratio-plot canvas');
  const token = new URL(review.url).searchParams.get('token');
  const list = await page.evaluate(
    (t) => fetch('/api/traces', { headers: { Authorization: `Bearer ${t}` } }).then((r) => r.json()),
    token,
  );
  const noise = list.traces.find((t) => !t.accepted && !t.error);
  if (noise) {
    await page.fill('#goto', String(noise.id + 1));
    await page.press('#goto', 'Enter');
    await page.waitForFunction((n) => document.getElementById('goto').value === n, String(noise.id + 1));
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('b');
    await page.waitForFunction(() => document.getElementById('bad').textContent === 'Mark good');
  }
  await page.keyboard.press('Home');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction(() => document.getElementById('where').textContent.startsWith('Trace 3 of'));
  await page.click('#zoom-pick');
  // The zoom centres the automatic pick: drag it a little earlier.
  const over = await page.locator('#trace-plot .u-over').boundingBox();
  const x = over.x + over.width / 2;
  await page.mouse.move(x, over.y + 60);
  await page.mouse.down();
  await page.mouse.move(x - 15, over.y + 60, { steps: 5 });
  await page.mouse.up();
  await page.waitForFunction(() => document.getElementById('trace-title').textContent.includes('manual pick'));
  await page.click('#zoom-pick');
  await page.mouse.move(0, 0);
  await page.waitForTimeout(300);
  await page.screenshot({ path: output });
  await page.click('#quit');
} finally {
  await browser.close();
  review.child.kill('SIGTERM');
  rmSync(work, { recursive: true, force: true });
}
