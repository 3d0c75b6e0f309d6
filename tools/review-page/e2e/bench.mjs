// How fast the page shows a large survey: 50 generated refraction shots of
// 100 traces (5,000 traces), the time from opening the address to the first
// section page and trace drawn, and the time of a section page turn. Not a
// test: run it by hand and quote the medians.
//   node tools/review-page/e2e/bench.mjs build/dev/tools/calfirst [ROUNDS]
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch } from './browser.mjs';
import { startReview } from './review_server.mjs';
import { writeRefractionShot } from './survey_files.mjs';

const [exe, roundsText = '5'] = process.argv.slice(2);
const rounds = Number(roundsText);
const work = mkdtempSync(join(tmpdir(), 'review-bench-'));
for (let s = 0; s < 50; ++s) {
  writeRefractionShot(join(work, `shot_${String(s).padStart(3, '0')}.sgy`), { shotX: 4 * s, receivers: 100, seed: s + 1 });
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const loadStart = Date.now();
const review = await startReview(exe, ['--picks', join(work, 'picks.csv'), work]);
console.log(`calfirst review picked the 5,000 traces in ${Date.now() - loadStart} ms`);
const browser = await launch();
const shown = () => document.body.dataset.shown;
try {
  const first = [];
  const turns = [];
  for (let round = 0; round < rounds; ++round) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    const start = Date.now();
    await page.goto(review.url);
    await page.waitForFunction(() => document.body.dataset.shown !== undefined, null, { polling: 'raf' });
    first.push(Date.now() - start);
    for (let turn = 0; turn < 10; ++turn) {
      const before = await page.evaluate(shown);
      const t = Date.now();
      await page.keyboard.press('PageDown');
      await page.waitForFunction((b) => document.body.dataset.shown !== b, before, { polling: 'raf' });
      turns.push(Date.now() - t);
    }
    await page.close();
  }
  console.log(`first page: median ${median(first)} ms of ${first.join(', ')}`);
  console.log(`page turn: median ${median(turns)} ms, slowest ${Math.max(...turns)} ms of ${turns.length}`);
} finally {
  await browser.close();
  review.child.kill('SIGTERM');
  rmSync(work, { recursive: true, force: true });
}
