// The docs' picture of the review page: a mixed batch, the real SEG-2 shot
// of tests/fixtures, the bundled cross-hole survey (SEG-2) and a generated
// refraction shot in SEG-Y with one pick on a later phase, its traces by
// offset; N has gone to that pick, ringed off its gather's trend. Run from
// the repository's top folder:
//   node tools/review-page/e2e/screenshot.mjs build/dev/tools/calfirst docs/review-page.png
import { mkdtempSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launch } from './browser.mjs';
import { startReview } from './review_server.mjs';
import { writeRefractionShot } from './survey_files.mjs';

const [exe, output] = process.argv.slice(2).map((p) => resolve(p));
// Short names for the page: the run starts in a folder of its own.
const work = mkdtempSync(join(tmpdir(), 'review-shot-'));
symlinkSync(resolve('tests/fixtures/20180307_031245000.0.seg2'), join(work, 'smartseis_shot.seg2'));
symlinkSync(resolve('samples/crosshole_survey/shots'), join(work, 'crosshole'));
writeRefractionShot(join(work, 'refraction_line.sgy'), {
  receivers: 30, order: [...Array(30).keys()].reverse(), moved: new Map([[11, 4]]), coordinates: false,
});
const review = await startReview(exe, ['--picks', 'picks.csv', '--profile-axis', 'offset', 'smartseis_shot.seg2',
  'refraction_line.sgy', 'crosshole'], work);
const browser = await launch();
const shown = () => document.body.dataset.shown;
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(review.url);
  await page.waitForFunction(() => document.body.dataset.shown !== undefined);
  const before = await page.evaluate(shown);
  await page.keyboard.press('n');
  await page.waitForFunction((b) => document.body.dataset.shown !== b, before);
  await page.waitForFunction(() => document.getElementById('message').textContent.startsWith('Pick'));
  await page.mouse.move(0, 0);
  await page.waitForTimeout(300);
  await page.screenshot({ path: output });
  await page.click('#quit');
} finally {
  await browser.close();
  review.child.kill('SIGTERM');
  rmSync(work, { recursive: true, force: true });
}
