// Drives the web page in Debian's headless Chromium, as a user would: serves the built site from
// a local server, gives the page pictures through its file inputs, sets the slider, the options
// and the details, exports and keeps each download. Prints one JSON report:
//   {preview: {topLeft: [r, g, b], ...},   the front of the first avatar, seen in the preview
//    refusals: {ja: [...], en: [...]},      what the page said of each bad picture
//    exportedAfterRefusals: {ja, en},       whether it exported after them
//    otherOrigins: [...]}                    every request that left the page's origin
// Usage: node web-check.mjs CONFIG.json   (WebPageTest.cpp writes the configuration)
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { serveSite, launchChromium, openPage, give, drop, exportTo } from './browser.mjs';

const config = JSON.parse(await readFile(process.argv[2], 'utf8'));
const { origin, close } = await serveSite(config.site);
const report = { refusals: {}, slotRefusals: {}, exportedAfterRefusals: {}, photoWarnings: {}, otherOrigins: [], errors: [] };
const browser = await launchChromium();
const open = (locale) => openPage(browser, origin, { locale, otherOrigins: report.otherOrigins, errors: report.errors });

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
      // The back is dropped on its panel, the front chosen through the file input.
      if (!c.backless) await drop(tab, 'back', config.back);
    }
    if (c.expressions) {
      await give(tab, 'blink', config.blink);
      await give(tab, 'mouth', config.mouth);
    }
    if (c.format !== undefined) await tab.selectOption('#format', String(c.format));
    if (c.fit) await tab.selectOption('#fit', c.fit);
    if (c.textureSize !== undefined) await tab.selectOption('#texture-size', String(c.textureSize));
    if (c.thumbnail) await tab.selectOption('#thumbnail', c.thumbnail);
    if (c.thumbnailPicture) {
      // A picture of one's own: choosing it in the list opens the file dialog.
      const [chooser] = await Promise.all([tab.waitForEvent('filechooser'), tab.selectOption('#thumbnail', 'picture')]);
      await chooser.setFiles(config.jpegBack);
      await tab.waitForFunction(() => document.querySelector('#thumbnail option[value=picture]').textContent.includes('back.jpg'));
    }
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
      await tab.waitForSelector('body[data-preview-current=true]', { timeout: 60000 });
      report.preview = await tab.evaluate(() => window.slablingPreview.frontQuadrants());
    }
    if (c.expressions) {
      // The preview talks: the mouth button opens the mouth the mouth-open picture shows. (The
      // face fills the panel: a point of the picture at (u, v) is at (2u - 1, 2 - 2v) metres; v = 0.64 is in both mouths.)
      await tab.waitForSelector('body[data-preview-current=true]', { timeout: 60000 });
      report.previewExpressions = await tab.evaluate(() => window.slablingPreview.expressions());
      const mouth = () => tab.evaluate(() => window.slablingPreview.frontColourAt(0, 2 - 2 * 0.64));
      report.mouth = { closed: await mouth() };
      await tab.click('#preview-mouth');
      report.mouth.open = await mouth();
    }
    await exportTo(tab, join(config.downloads, `${c.name}.vrm`));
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
    // An expression picture of another size is refused in its slot, which keeps nothing.
    const said = await page.$$eval('#messages li', (items) => items.length);
    await page.setInputFiles('#mouth-file', config.photos[0]);
    await page.waitForFunction((n) => document.querySelectorAll('#messages li').length > n, said);
    report.slotRefusals[language] = {
      said: await page.$eval('#messages li:last-child', (item) => item.textContent),
      kept: await page.$eval('#side-mouth .file-name', (name) => name.textContent),
    };
    const file = await exportTo(page, join(config.downloads, `after-refusals-${language}.vrm`));
    report.exportedAfterRefusals[language] = (await readFile(file)).length > 0;
    await give(page, 'front', config.photos[0]);
    await give(page, 'back', config.photos[1]);
    await exportTo(page, join(config.downloads, `photos-${language}.vrm`));
    report.photoWarnings[language] = await page.$$eval('#messages li.warning', (items) => items.map((i) => i.textContent));
    await other.close();
  }
  // A browser that cannot load the library hears so, rather than waiting on it.
  {
    const { context: other, tab: page } = await openPage(browser, origin, { ready: false });
    await other.route('**/slabling.wasm', (route) => route.fulfill({ status: 404, body: '' }));
    await page.reload();
    await page.waitForFunction(() => document.querySelectorAll('#messages li').length > 0, null, { timeout: 60000 });
    report.withoutLibrary = await page.$$eval('#messages li', (items) => items.map((i) => i.textContent));
    report.exportDisabledWithoutLibrary = await page.$eval('#export', (button) => button.disabled);
    await other.close();
  }
} catch (error) {
  report.error = String(error.stack ?? error);
} finally {
  await browser.close();
  close();
}
process.stdout.write(`${JSON.stringify(report)}\n`);
