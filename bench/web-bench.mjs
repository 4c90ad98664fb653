// The web page's export of two 4096 x 4096 photos, and of two drawn pictures, against
// slabling-cli's of the same files: the page in Debian's headless Chromium (the library as
// WebAssembly, on one thread in each of the page's two workers), the command line natively.
// Each is timed five times, the two taking turns (so that the machine's other work weighs on
// both alike); the best of each counts. The two files must be the same bytes. Before that, the
// page's first visit: the bytes its server sent until the service worker keeps the page, and
// when the page became usable, got its library and its preview's code.
//   node bench/web-bench.mjs SITE SLABLING_CLI MAKE_PHOTOS
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { serveSite, launchChromium, openPage, give, exportTo } from '../tests/web/browser.mjs';

const [site, cli, makePhotos] = process.argv.slice(2);
const folder = mkdtempSync(join(tmpdir(), 'slabling-web-bench-'));
const runs = 5;
try {
  execFileSync(makePhotos, ['4096', folder]);
  const front = join(folder, 'front.png'), back = join(folder, 'back.png');

  // Each case: its two files, and the times and bytes of both sides.
  const cases = [
    { title: 'two 4096 x 4096 photos', front, back, native: [], page: [] },
    { title: 'two drawn 4096 x 4096 pictures (the same file)', front: join(folder, 'drawn.png'),
      back: join(folder, 'drawn.png'), native: [], page: [] },
  ];
  const exportNatively = (which) => {
    const started = process.hrtime.bigint();
    execFileSync(cli, ['export', which.front, which.back, '-o', join(folder, 'cli.vrm')], { stdio: 'ignore' });
    which.native.push(Number(process.hrtime.bigint() - started) / 1e6);
  };

  const { origin, close, sentBytes } = await serveSite(site);
  const browser = await launchChromium();
  let memory = null, firstVisit = null;
  try {
    {
      // A context whose cache works as a visitor's does (routing would turn it off).
      const before = sentBytes();
      const { context, tab } = await openPage(browser, origin, { route: false });
      await tab.waitForFunction(() => navigator.serviceWorker.controller !== null);
      firstVisit = { bytes: sentBytes() - before, times: await tab.evaluate(() => window.slablingTimes) };
      await context.close();
    }
    for (const which of cases) {
      const { context, tab } = await openPage(browser, origin);
      await give(tab, 'front', which.front);
      await give(tab, 'back', which.back);
      await tab.waitForSelector('body[data-preview-current=true]', { timeout: 120000 });
      for (let i = 0; i < runs; ++i) {
        exportNatively(which);
        // The apps' limits are said before the download: saved anyway.
        await exportTo(tab, join(folder, 'page.vrm'), async () => {
          await tab.waitForSelector('#limits:not([hidden])', { timeout: 300000 });
          await tab.click('#save-anyway');
        });
        which.page.push(await tab.evaluate(() => window.slablingLastExport.milliseconds));
      }
      which.same = Buffer.compare(readFileSync(join(folder, 'cli.vrm')), readFileSync(join(folder, 'page.vrm'))) === 0;
      if (which === cases[0]) memory = await tab.evaluate(() => window.slablingMemory());
      await context.close();
    }
  } finally {
    await browser.close();
    close();
  }
  const best = (times) => Math.min(...times);
  const line = (name, times) => `${name.padEnd(24)} best ${best(times).toFixed(0).padStart(6)} ms  (${times.map((t) => t.toFixed(0)).join(', ')})`;
  const ms = (t) => `${t.toFixed(0)} ms`;
  console.log(`First visit: ${(firstVisit.bytes / 1e6).toFixed(3)} MB over the wire; usable after ${ms(firstVisit.times.usable)}, ` +
    `its library after ${ms(firstVisit.times.ready)}, the preview's code after ${ms(firstVisit.times.preview)}`);
  for (const which of cases) {
    console.log(`Export of ${which.title}`);
    console.log(line('slabling-cli (native)', which.native));
    console.log(line('web page (WebAssembly)', which.page));
    console.log(`ratio web / native: ${(best(which.page) / best(which.native)).toFixed(2)}x; same bytes: ${which.same ? 'yes' : 'NO'}`);
    if (!which.same) process.exitCode = 1;
  }
  const megabytes = (bytes) => `${(bytes / 1e6).toFixed(0)} MB`;
  console.log(`the page's library memory after the photos' exports: ${megabytes(memory.main)} (first worker), ${megabytes(memory.helper)} (second)`);
} finally {
  rmSync(folder, { recursive: true, force: true });
}
