// Drives the web page in Debian's headless Chromium, as a user would: serves the built site from
// the page's own server, gives the page pictures through its file inputs, by dropping and by
// pasting, sets the slider, the options and the details, exports and keeps each download. Prints
// one JSON report:
//   {preview: {topLeft: [r, g, b], ...},   the front of the first avatar, seen in the preview
//    refusals: {ja: [...], en: [...]},      what the page said of each bad picture, at the front
//    slotRefusals, exportedAfterRefusals, limits: {ja, en}   a wrong-size expression picture in
//                                           its slot; an export after them; the apps' limits
//                                           said before the download of two large photos
//    firstVisit: {bytes, requests, times, cached, stored}    the first visit, over the wire
//    offline: {ready}, usableBeforePreview, phone: {...}, axe: {...}, fromFile, headers,
//    motion: {...}, slots: {...}, glances: {...}   the motion shown by format, the sway and still,
//                                           the other expression slots folded out, the eyes
//                                           following the mouse in the preview
//    otherOrigins: [...], errors: [...]}
// A case may choose "motion" ("still", "follow") and "sway" (true) as the page offers them.
// What the page must do in these checks of its own is also held to here: a check that fails
// ends the run with its error.
// Usage: node web-check.mjs CONFIG.json   (WebPageTest.cpp writes the configuration)
import { readdir, readFile } from 'node:fs/promises';
import { join, relative } from 'node:path';
import { pathToFileURL } from 'node:url';
import { serveSite, launchChromium, openPage, give, drop, paste, exportTo } from './browser.mjs';

const config = JSON.parse(await readFile(process.argv[2], 'utf8'));
const axeSource = await readFile(new URL('../../web/node_modules/axe-core/axe.min.js', import.meta.url), 'utf8');
const server = await serveSite(config.site);
const { origin } = server;
const report = { refusals: {}, slotRefusals: {}, exportedAfterRefusals: {}, limits: {}, axe: {}, otherOrigins: [], errors: [] };
const browser = await launchChromium();
const open = (locale, more = {}) => openPage(browser, origin, { locale, otherOrigins: report.otherOrigins, errors: report.errors, ...more });
const kPhone = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 3 };

// Ends the run with `what` unless `holds`.
function check(holds, what) {
  if (!holds) throw new Error(`the page's check failed: ${what}`);
}

// Every file of the built site, as its pages ask for them (the compressed copies aside).
async function siteFiles(folder = config.site) {
  const found = [];
  for (const entry of await readdir(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) found.push(...await siteFiles(path));
    else if (!/\.(br|gz)$/.test(entry.name)) found.push(relative(config.site, path));
  }
  return found;
}

// axe-core's findings on the page as it is now: [{id, impact, targets}].
async function axe(tab) {
  await tab.evaluate(axeSource);
  return tab.evaluate(async () => (await window.axe.run(document)).violations
    .map((v) => ({ id: v.id, impact: v.impact, targets: v.nodes.map((n) => n.target.join(' ')) })));
}

// Where an element is seen: inside the viewport and not covered (its centre shows it).
function seen(tab, selector) {
  return tab.$eval(selector, (element) => {
    const box = element.getBoundingClientRect();
    const x = box.left + box.width / 2, y = box.top + box.height / 2;
    const top = document.elementFromPoint(x, y);
    return { text: element.textContent, inViewport: box.top >= 0 && box.bottom <= window.innerHeight && box.height > 0,
      uncovered: Boolean(top && (top === element || element.contains(top))) };
  });
}

try {
  // The first visit, in a context whose browser cache works as a visitor's does: every byte the
  // server sent until the service worker keeps the page, and when the page became usable.
  {
    const before = server.sentBytes();
    const requests = [];
    const { context, tab } = await open('en-US', { route: false });
    context.on('request', (request) => requests.push(request.url()));
    await tab.waitForFunction(() => navigator.serviceWorker.controller !== null);
    await tab.waitForSelector('body[data-preview-current=true]');
    report.firstVisit = { bytes: server.sentBytes() - before, requests: requests.length,
      times: await tab.evaluate(() => window.slablingTimes) };
    // Offline: the page opens again from what the service worker kept, and exports.
    await context.setOffline(true);
    await tab.reload();
    await tab.waitForSelector('body[data-ready=true]');
    await give(tab, 'front', config.front);
    await drop(tab, 'back', config.back, 'body');  // dropped anywhere on the page
    await exportTo(tab, join(config.downloads, 'offline-vrm0-defaults.vrm'));
    report.offline = { ready: true };
    // What the page keeps: the site's files, and the language setting at most.
    report.firstVisit.cached = await tab.evaluate(async () => {
      const urls = [];
      for (const name of await caches.keys())
        for (const request of await (await caches.open(name)).keys()) urls.push(new URL(request.url).pathname);
      return urls;
    });
    report.firstVisit.stored = await tab.evaluate(async () => ({
      localStorage: Object.keys(localStorage), indexedDB: (await indexedDB.databases()).map((d) => d.name) }));
    report.siteFiles = await siteFiles();
    await context.close();
  }

  // The page is usable before its preview's code comes: a picture given while it is held back is
  // taken.
  {
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    const { context, tab } = await open('en-US', { ready: false, device: { viewport: { width: 1280, height: 1000 }, serviceWorkers: 'block' } });
    await context.route(/\/preview-[^/]*\.js$/, async (route) => { await held; await route.continue(); });
    await tab.reload();
    await tab.waitForSelector('body[data-usable=true]');
    await give(tab, 'front', config.front);
    report.usableBeforePreview = await tab.evaluate(() => window.slablingPreview === undefined);
    release();
    await tab.waitForSelector('body[data-preview-current=true]');
    await context.close();
  }

  const { context, tab } = await open('en-US');
  for (const c of config.cases) {
    await tab.goto(`${origin}/`);
    await tab.waitForSelector('body[data-ready=true]');
    if (c.sides === 'face') {
      await give(tab, 'front', config.face);
      await paste(tab, 'back', config.jpegBack);  // pasted: the front has its picture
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
    if (c.motion) await tab.selectOption('#motion', c.motion);
    if (c.sway) await tab.check('#sway');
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
      report.previewLabel = await tab.$eval('#preview', (canvas) => canvas.getAttribute('aria-label'));
      report.sliderText = await tab.$eval('#eye-slider', (slider) => slider.getAttribute('aria-valuetext'));
    }
    if (c.expressions) {
      // The preview talks: the mouth button opens the mouth the mouth-open picture shows. (The
      // face fills the panel: a point of the picture at (u, v) is at (2u - 1, 2 - 2v) metres; v = 0.64 is in both mouths.)
      await tab.waitForSelector('body[data-preview-current=true]', { timeout: 60000 });
      report.previewExpressions = await tab.evaluate(() => window.slablingPreview.expressions());
      const mouth = () => tab.evaluate(() => window.slablingPreview.frontColourAt(0, 2 - 2 * 0.64));
      const pressed = () => tab.$eval('#preview-mouth', (button) => button.getAttribute('aria-pressed'));
      report.mouth = { closed: await mouth(), pressedBefore: await pressed() };
      await tab.click('#preview-mouth');
      report.mouth.open = await mouth();
      report.mouth.pressedAfter = await pressed();
      report.axe.desktop = await axe(tab);
      // Each panel and each Clear button by its name, one a side and slot.
      const named = (name) => tab.getByRole('button', { name, exact: typeof name === 'string' }).count();
      report.names = {};
      for (const [which, shown] of [['front', 'Front'], ['back', 'Back'], ['blink', 'Eyes-closed picture'], ['mouth', 'Mouth-open picture']]) {
        const picture = which === 'front' || which === 'back' ? `${shown} picture` : shown;
        report.names[which] = { panel: await named(new RegExp(`^${shown} (Click|Tap)`)), clear: await named(`Clear “${picture}”`) };
      }
    }
    await exportTo(tab, join(config.downloads, `${c.name}.vrm`));
  }
  // Export waits for a front picture.
  await tab.goto(`${origin}/`);
  await tab.waitForSelector('body[data-ready=true]');
  report.exportWithoutFront = await tab.$eval('#export', (button) => button.disabled);
  // A thumbnail VRM 1.0 cannot take (not square) is refused when it is chosen, at its control.
  await tab.selectOption('#format', '1');
  const [chooser] = await Promise.all([tab.waitForEvent('filechooser'), tab.selectOption('#thumbnail', 'picture')]);
  await chooser.setFiles(config.face);
  await tab.waitForFunction(() => document.querySelector('#problem-thumbnail').textContent !== '');
  report.thumbnailRefusal = { said: await tab.$eval('#problem-thumbnail', (p) => p.textContent),
    choice: await tab.$eval('#thumbnail', (select) => select.value) };
  // The language chosen beside the automatic choice holds when the page opens again.
  await tab.selectOption('#language', 'ja');
  await tab.reload();
  await tab.waitForSelector('body[data-ready=true]');
  report.languageChosen = { lang: await tab.evaluate(() => document.documentElement.lang),
    exportWord: await tab.$eval('#export', (button) => button.textContent) };
  await tab.selectOption('#language', '');
  report.languageAutomatic = await tab.evaluate(() => document.documentElement.lang);
  await context.close();

  // Bad pictures in each language: refused where they were given, naming the file; the page goes on.
  for (const [language, locale] of [['ja', 'ja-JP'], ['en', 'en-US']]) {
    const { context: other, tab: page } = await open(locale);
    report.refusals[language] = [];
    for (const file of config.bad) {
      const before = await page.$eval('#problem-front', (p) => p.textContent);
      await page.setInputFiles('#front-file', file);
      await page.waitForFunction((b) => { const said = document.querySelector('#problem-front').textContent; return said && said !== b; }, before);
      report.refusals[language].push(await page.$eval('#problem-front', (p) => p.textContent));
    }
    await give(page, 'front', config.front);
    report.refusalGone ??= {};
    report.refusalGone[language] = await page.$eval('#problem-front', (p) => p.textContent === '');
    await give(page, 'back', config.back);
    // An expression picture of another size is refused in its slot, which keeps nothing.
    await page.setInputFiles('#mouth-file', config.photos[0]);
    await page.waitForFunction(() => document.querySelector('#problem-mouth').textContent !== '');
    report.slotRefusals[language] = {
      said: await page.$eval('#problem-mouth', (item) => item.textContent),
      kept: await page.$eval('#side-mouth .file-name', (name) => name.textContent),
    };
    const file = await exportTo(page, join(config.downloads, `after-refusals-${language}.vrm`));
    report.exportedAfterRefusals[language] = (await readFile(file)).length > 0;
    await give(page, 'front', config.photos[0]);
    await give(page, 'back', config.photos[1]);
    // Two 4096 x 4096 photos: the apps' limits are said before the file is saved, with the
    // texture size that brings it under them; saved anyway here.
    const limits = {};
    await exportTo(page, join(config.downloads, `photos-${language}.vrm`), async () => {
      await page.waitForSelector('#limits:not([hidden])', { timeout: 300000 });
      limits.before = await page.$$eval('#limit-list li', (items) => items.map((i) => i.textContent));
      limits.downloadedBefore = false;
      if (language === 'en') {
        // The choice that fixes the texture's side: 2048, and the export again.
        await page.selectOption('#limit-texture-size', '2048');
        await page.waitForFunction(() => document.querySelector('#limits').hidden);
        await page.waitForSelector('#limits:not([hidden])', { timeout: 300000 });
        limits.after2048 = await page.$$eval('#limit-list li', (items) => items.map((i) => i.textContent));
      }
      await page.click('#save-anyway');
    });
    report.limits[language] = limits;
    await other.close();
  }

  // At a phone's size: "tap", the export within reach, a swipe on the preview left to the page,
  // a refusal seen where the picture was given and gone once a good picture is; no accessibility
  // violation there either.
  {
    const { context: other, tab: page } = await open('en-US', { device: kPhone });
    const phone = {};
    phone.hint = await page.$eval('#side-front .hint', (hint) => hint.textContent);
    phone.exportButton = await seen(page, '#export');
    phone.previewTouchAction = await page.$eval('#preview', (canvas) => getComputedStyle(canvas).touchAction);
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.setInputFiles('#front-file', config.bad[1]);
    await page.waitForFunction(() => document.querySelector('#problem-front').textContent !== '');
    phone.refusal = await seen(page, '#problem-front');
    report.axe.phone = await axe(page);
    await give(page, 'front', config.front);
    phone.refusalGone = await page.$eval('#problem-front', (p) => p.textContent === '');
    // With the apps' limits said (shown here as an export would show them), only the export's
    // button row stays at the foot of the screen, a row high, the button within reach.
    await page.evaluate(() => {
      const list = document.querySelector('#limit-list');
      for (let i = 0; i < 3; ++i) list.append(Object.assign(document.createElement('li'), { textContent: 'A limit of some app, said at length here. '.repeat(3) }));
      document.querySelector('#limits').hidden = false;
      window.scrollTo(0, 0);
    });
    phone.sticky = await page.evaluate(() => {
      const row = document.querySelector('#run-row'), limits = document.querySelector('#limits');
      return { row: getComputedStyle(row).position, height: row.getBoundingClientRect().height,
        limitsOutside: !row.contains(limits), limitsStatic: getComputedStyle(limits).position === 'static' };
    });
    phone.exportWithLimits = await seen(page, '#export');
    check(phone.sticky.row === 'sticky' && phone.sticky.height <= 80 && phone.sticky.limitsOutside &&
      phone.sticky.limitsStatic && phone.exportWithLimits.inViewport && phone.exportWithLimits.uncovered,
      `the phone's export row ${JSON.stringify(phone)}`);
    report.phone = phone;
    await other.close();
  }

  // The motion shows the format's default until it is chosen; the sway chooses panels that
  // follow the body, and still ones leave the sway. The expression slots beyond the first two
  // fold out; with pictures of the eyes looking aside, the preview's avatar looks at the mouse
  // (at its left, which from the front is the screen's right, the look-left picture).
  {
    const { context: other, tab: page } = await open('en-US');
    const value = () => page.$eval('#motion', (select) => select.value);
    const motion = { vrm0: await value() };
    await page.selectOption('#format', '1');
    motion.vrm1 = await value();
    await page.selectOption('#format', '0');
    await page.check('#sway');
    motion.withSway = await value();
    await page.selectOption('#motion', 'still');
    motion.swayAfterStill = await page.isChecked('#sway');
    await page.selectOption('#format', '1');
    motion.chosenStays = await value();
    report.motion = motion;
    check(motion.vrm0 === 'still' && motion.vrm1 === 'follow' && motion.withSway === 'follow' &&
      !motion.swayAfterStill && motion.chosenStays === 'still', `motion ${JSON.stringify(motion)}`);

    const slots = await page.evaluate(() => ({
      count: document.querySelectorAll('#expressions .expression').length,
      shown: [...document.querySelectorAll('#expressions .expression')].filter((e) => e.checkVisibility()).length,
      toggle: document.querySelector('#more-expressions').textContent }));
    if (slots.count > 2) {
      await page.click('#more-expressions');
      slots.shownAfter = await page.$$eval('#expressions .expression', (boxes) => boxes.filter((e) => e.checkVisibility()).length);
      slots.expanded = await page.$eval('#more-expressions', (button) => button.getAttribute('aria-expanded'));
      check(slots.shown === 2 && slots.shownAfter === slots.count && slots.expanded === 'true' &&
        slots.toggle.includes(String(slots.count - 2)), `slots ${JSON.stringify(slots)}`);
    }
    report.slots = slots;

    if (await page.$('#side-lookLeft')) {
      await give(page, 'front', config.face);
      await give(page, 'lookLeft', config.blink);
      await give(page, 'lookRight', config.mouth);
      await page.waitForSelector('body[data-preview-current=true]', { timeout: 60000 });
      const box = await page.$eval('#preview', (canvas) => { const r = canvas.getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height }; });
      await page.evaluate(() => window.scrollTo(0, 0));
      const at = async (dx) => {
        const now = await page.$eval('#preview', (canvas) => { const r = canvas.getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height }; });
        await page.mouse.move(now.x + now.width * (0.5 + dx), now.y + now.height * 0.3);
        return page.evaluate(() => window.slablingPreview.shown());
      };
      const glances = { right: await at(0.3), left: await at(-0.3), middle: await at(0) };
      await page.mouse.move(box.x - 20, box.y - 20);  // off the preview
      glances.away = await page.evaluate(() => window.slablingPreview.shown());
      report.glances = glances;
      check(glances.right.includes('lookLeft') && !glances.right.includes('lookRight') &&
        glances.left.includes('lookRight') && !glances.left.includes('lookLeft') &&
        !glances.away.some((name) => name.startsWith('look')), `glances ${JSON.stringify(glances)}`);
    }
    report.axe.slots = await axe(page);
    check(report.axe.slots.length === 0, `axe with the slots folded out: ${JSON.stringify(report.axe.slots)}`);
    await other.close();
  }

  // A saved copy opened as a file says what to do.
  {
    const other = await browser.newContext();
    const page = await other.newPage();
    await page.goto(pathToFileURL(join(config.site, 'index.html')).href);
    report.fromFile = await page.$eval('#from-file', (note) => ({ shown: getComputedStyle(note).display !== 'none',
      text: note.textContent, mainShown: getComputedStyle(document.querySelector('main')).display !== 'none' }));
    await other.close();
  }

  // The headers the server sends with the page, its worker and its library.
  report.headers = {};
  for (const [name, path] of [['page', '/'], ['worker', '/worker.js'], ['library', '/slabling.wasm']]) {
    const response = await fetch(`${origin}${path}`, { headers: { 'Accept-Encoding': 'br, gzip' } });
    await response.arrayBuffer();
    report.headers[name] = Object.fromEntries(['content-security-policy', 'content-encoding', 'content-type',
      'x-content-type-options', 'referrer-policy', 'cross-origin-opener-policy'].map((h) => [h, response.headers.get(h)]));
  }

  // A browser that cannot load the library hears so, rather than waiting on it.
  {
    const { context: other, tab: page } = await openPage(browser, origin,
      { ready: false, device: { viewport: { width: 1280, height: 1000 }, serviceWorkers: 'block' } });
    await other.route('**/slabling.wasm', (route) => route.fulfill({ status: 404, body: '' }));
    await page.reload();
    await page.waitForFunction(() => document.querySelector('#problem-export').textContent !== '', null, { timeout: 60000 });
    report.withoutLibrary = await page.$eval('#problem-export', (p) => p.textContent);
    report.exportDisabledWithoutLibrary = await page.$eval('#export', (button) => button.disabled);
    await other.close();
  }
} catch (error) {
  report.error = String(error.stack ?? error);
} finally {
  await browser.close();
  await server.close();
}
process.stdout.write(`${JSON.stringify(report)}\n`);
