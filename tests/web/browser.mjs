// What the web page's test and benchmark share: the built site from the page's own server (the
// headers and encodings a deployment sends), and Debian's Chromium, headless, through
// playwright-core (tests/conformance's).
import { readFile } from 'node:fs/promises';
import { basename } from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../conformance/package.json', import.meta.url));
const { chromium } = require('playwright-core');
import { chromiumOptions } from '../conformance/chromium.mjs';
export { serveSite } from '../../web/serve.mjs';

// Chromium that resolves no host but this machine's: a context that cannot route its requests
// (routing turns the browser's cache off, which a first visit's count of bytes needs) still
// reaches nothing outside.
export function launchChromium() {
  const options = chromiumOptions();
  options.args = [...options.args, '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'];
  return chromium.launch(options);
}

// A tab of the page in a new context of `browser`, once the page is ready; requests to other
// origins are refused (with `route`) and, with `otherOrigins`, recorded. `device`: the context's
// viewport and touch (playwright's options: viewport, isMobile, hasTouch, deviceScaleFactor).
export async function openPage(browser, origin, { locale = 'en-US', otherOrigins = [], errors = [], ready = true,
  route = true, device = { viewport: { width: 1280, height: 1000 } } } = {}) {
  const context = await browser.newContext({ locale, acceptDownloads: true, ...device });
  // Every wait is for a state of the page; on a busy machine it may come late.
  context.setDefaultTimeout(120000);
  context.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(origin) && !url.startsWith('blob:') && !url.startsWith('data:')) otherOrigins.push(url);
  });
  if (route) await context.route('**', (r) => (r.request().url().startsWith(origin) ? r.continue() : r.abort()));
  const tab = await context.newPage();
  tab.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  tab.on('pageerror', (error) => errors.push(String(error)));
  await tab.goto(`${origin}/`);
  if (ready) await tab.waitForSelector('body[data-ready=true]', { timeout: 60000 });
  return { context, tab };
}

// Gives the page a picture file for a side (front, back, blink, mouth) and waits until it took it.
export async function give(tab, which, file) {
  await tab.setInputFiles(`#${which}-file`, file);
  await tab.waitForFunction(([w, name]) => document.querySelector(`#side-${w} .file-name`).textContent.startsWith(`${name} (`),
    [which, basename(file)], { timeout: 120000 });
}

// Drops a picture file on a side's panel (or on `target`, anywhere on the page), as a file
// manager would, and waits until the side took it.
export async function drop(tab, which, file, target = `#side-${which} .panel`) {
  const bytes = [...await readFile(file)];
  const transfer = await tab.evaluateHandle(([data, name]) => {
    const dataTransfer = new DataTransfer();
    dataTransfer.items.add(new File([new Uint8Array(data)], name));
    return dataTransfer;
  }, [bytes, basename(file)]);
  await tab.dispatchEvent(target, 'dragover', { dataTransfer: transfer });
  await tab.dispatchEvent(target, 'drop', { dataTransfer: transfer });
  await tab.waitForFunction(([w, name]) => document.querySelector(`#side-${w} .file-name`).textContent.startsWith(`${name} (`),
    [which, basename(file)], { timeout: 120000 });
}

// Exports and saves the download as `file`; `confirm`, where the page holds the file back for
// the apps' limits, is run on the page and must lead to the download (a click on "Save anyway").
export async function exportTo(tab, file, confirm = null) {
  await tab.waitForFunction(() => !document.querySelector('#export').disabled, null, { timeout: 120000 });
  const downloaded = tab.waitForEvent('download', { timeout: 300000 });
  await tab.click('#export');
  if (confirm) await confirm();
  const download = await downloaded;
  await download.saveAs(file);
  return file;
}

// Pastes a picture file into the page, as from the clipboard, and waits until `which` took it.
export async function paste(tab, which, file) {
  const bytes = [...await readFile(file)];
  await tab.evaluate(([data, name]) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(data)], name, { type: 'image/png' }));
    document.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
  }, [bytes, basename(file)]);
  await tab.waitForFunction(([w, name]) => document.querySelector(`#side-${w} .file-name`).textContent.startsWith(`${name} (`),
    [which, basename(file)], { timeout: 120000 });
}
