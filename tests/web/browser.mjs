// What the web page's test and benchmark share: the built site from a plain local static file
// server, and Debian's Chromium, headless, through playwright-core (tests/conformance's).
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { basename, join, normalize, extname } from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../conformance/package.json', import.meta.url));
const { chromium } = require('playwright-core');
import { chromiumOptions } from '../conformance/chromium.mjs';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.json': 'application/json' };

// Serves `site` on 127.0.0.1 at a free port: {origin, close()}.
export async function serveSite(site) {
  const server = createServer(async (request, response) => {
    let path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (path.endsWith('/')) path += 'index.html';
    try {
      const body = await readFile(join(site, path));
      response.writeHead(200, { 'Content-Type': types[extname(path)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

export function launchChromium() {
  return chromium.launch(chromiumOptions());
}

// A tab of the page in a new context of `browser`, once the page is ready; requests to other
// origins are refused and, with `otherOrigins`, recorded.
export async function openPage(browser, origin, { locale = 'en-US', otherOrigins = [], errors = [], ready = true } = {}) {
  const context = await browser.newContext({ locale, acceptDownloads: true, viewport: { width: 1280, height: 1000 } });
  // Every wait is for a state of the page; on a busy machine it may come late.
  context.setDefaultTimeout(120000);
  context.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(origin) && !url.startsWith('blob:') && !url.startsWith('data:')) otherOrigins.push(url);
  });
  await context.route('**', (route) => (route.request().url().startsWith(origin) ? route.continue() : route.abort()));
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

// Drops a picture file on a side's panel, as a file manager would, and waits until it took it.
export async function drop(tab, which, file) {
  const bytes = [...await readFile(file)];
  const transfer = await tab.evaluateHandle(([data, name]) => {
    const dataTransfer = new DataTransfer();
    dataTransfer.items.add(new File([new Uint8Array(data)], name));
    return dataTransfer;
  }, [bytes, basename(file)]);
  await tab.dispatchEvent(`#side-${which} .panel`, 'dragover', { dataTransfer: transfer });
  await tab.dispatchEvent(`#side-${which} .panel`, 'drop', { dataTransfer: transfer });
  await tab.waitForFunction(([w, name]) => document.querySelector(`#side-${w} .file-name`).textContent.startsWith(`${name} (`),
    [which, basename(file)], { timeout: 120000 });
}

// Exports and saves the download as `file`.
export async function exportTo(tab, file) {
  await tab.waitForFunction(() => !document.querySelector('#export').disabled, null, { timeout: 120000 });
  const [download] = await Promise.all([tab.waitForEvent('download', { timeout: 300000 }), tab.click('#export')]);
  await download.saveAs(file);
  return file;
}
