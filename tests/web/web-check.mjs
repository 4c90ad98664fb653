// Drives the web page in Debian's headless Chromium, as a user would: serves the built site from
// a local server, gives the page pictures through its file inputs, sets the slider, the options
// and the details, exports and keeps each download. Prints one JSON report:
//   {preview: {topLeft: [r, g, b], ...},   the front of the first avatar, seen in the preview
//    refusals: {ja: [...], en: [...]},      what the page said of each bad picture
//    exportedAfterRefusals: {ja, en},       whether it exported after them
//    otherOrigins: [...]}                    every request that left the page's origin
// Usage: node web-check.mjs CONFIG.json   (WebPageTest.cpp writes the configuration)
import { createServer } from 'node:http';
import { readFile, writeFile, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, normalize, extname } from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../conformance/package.json', import.meta.url));
const { chromium } = require('playwright-core');

const config = JSON.parse(await readFile(process.argv[2], 'utf8'));
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.json': 'application/json' };

// A plain static file server over the site, as any would serve it.
const server = createServer(async (request, response) => {
  let path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
  if (path.endsWith('/')) path += 'index.html';
  try {
    const body = await readFile(join(config.site, path));
    response.writeHead(200, { 'Content-Type': types[extname(path)] ?? 'application/octet-stream' });
    response.end(body);
  } catch {
    response.writeHead(404);
    response.end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const report = { refusals: {}, exportedAfterRefusals: {}, otherOrigins: [], console: [] };
const profile = await mkdtemp(join(tmpdir(), 'slabling-web-'));
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--enable-unsafe-swiftshader'],
});

async function open(locale) {
  const context = await browser.newContext({ locale, acceptDownloads: true, viewport: { width: 1280, height: 1000 } });
  context.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(origin) && !url.startsWith('blob:') && !url.startsWith('data:')) report.otherOrigins.push(url);
  });
  await context.route('**', (route) => (route.request().url().startsWith(origin) ? route.continue() : route.abort()));
  const tab = await context.newPage();
  tab.on('console', (message) => { if (message.type() === 'error') report.console.push(message.text()); });
  tab.on('pageerror', (error) => report.console.push(String(error)));
  await tab.goto(`${origin}/`);
  await tab.waitForSelector('body[data-ready=true]', { timeout: 60000 });
  return { context, tab };
}

async function give(tab, which, file) {
  await tab.setInputFiles(`#${which}-file`, file);
  await tab.waitForFunction((w) => document.querySelector(`#side-${w} .file-name`).textContent !== '', which);
}

async function exportTo(tab, name) {
  await tab.waitForFunction(() => !document.querySelector('#export').disabled);
  const [download] = await Promise.all([tab.waitForEvent('download', { timeout: 120000 }), tab.click('#export')]);
  const file = join(config.downloads, `${name}.vrm`);
  await download.saveAs(file);
  return file;
}

try {
  const { context, tab } = await open('en-US');
  for (const c of config.cases) {
    await tab.goto(`${origin}/`);
    await tab.waitForSelector('body[data-ready=true]');
    if (c.sides === 'face') {
      await give(tab, 'front', config.face);
      await give(tab, 'back', config.jpegBack);
    } else {
      await give(tab, 'front', config.front);
      await give(tab, 'back', config.back);
    }
    if (c.expressions) {
      await give(tab, 'blink', config.blink);
      await give(tab, 'mouth', config.mouth);
    }
    if (c.format !== undefined) await tab.selectOption('#format', String(c.format));
    if (c.fit) await tab.selectOption('#fit', c.fit);
    if (c.textureSize !== undefined) await tab.selectOption('#texture-size', String(c.textureSize));
    if (c.thumbnail) await tab.selectOption('#thumbnail', c.thumbnail);
    if (c.mirror) await tab.check('#mirror');
    if (c.position !== undefined) {
      await tab.evaluate((position) => {
        const slider = document.querySelector('#eye-slider');
        slider.value = String(512 - position);
        slider.dispatchEvent(new Event('input'));
      }, c.position);
    }
    for (const [key, value] of Object.entries(c.meta ?? {})) {
      const control = `#meta-${key}`;
      if (await tab.$eval(control, (e) => e.tagName) === 'SELECT') await tab.selectOption(control, value);
      else await tab.fill(control, value);
    }
    if (!report.preview) {
      // The preview of these pictures, once drawn: the front quadrants' centres, from the front.
      await tab.waitForFunction(() => Number(document.body.dataset.previews ?? 0) > 0, null, { timeout: 60000 });
      report.preview = await tab.evaluate(() => window.slablingPreview.frontQuadrants());
    }
    await exportTo(tab, c.name);
  }
  await context.close();

  // Bad pictures in each language: refused with a message naming the file; the page goes on.
  for (const [language, locale] of [['ja', 'ja-JP'], ['en', 'en-US']]) {
    const { context: other, tab: page } = await open(locale);
    report.refusals[language] = [];
    for (const file of config.bad) {
      await page.setInputFiles('#front-file', file);
      await page.waitForFunction((n) => document.querySelectorAll('#messages li').length >= n,
        report.refusals[language].length + 1);
      report.refusals[language] = await page.$$eval('#messages li', (items) => items.map((i) => i.textContent));
    }
    await give(page, 'front', config.front);
    await give(page, 'back', config.back);
    const file = await exportTo(page, `after-refusals-${language}`);
    report.exportedAfterRefusals[language] = (await readFile(file)).length > 0;
    await other.close();
  }
} catch (error) {
  report.error = String(error.stack ?? error);
} finally {
  await browser.close();
  server.close();
  await rm(profile, { recursive: true, force: true });
}
process.stdout.write(`${JSON.stringify(report)}\n`);
