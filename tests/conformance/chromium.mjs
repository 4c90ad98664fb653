// Debian's Chromium for the tests' pages: the browser on PATH (or SLABLING_CHROMIUM), headless,
// with nothing that reaches the network by itself. Its sandbox is turned off only where it cannot
// start, as root.
import { accessSync, constants } from 'node:fs';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { delimiter, extname, join } from 'node:path';
import { chromium } from 'playwright-core';

export function chromiumPath() {
  if (process.env.SLABLING_CHROMIUM) return process.env.SLABLING_CHROMIUM;
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    const candidate = join(folder, 'chromium');
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not here
    }
  }
  return '/usr/bin/chromium';
}

export function chromiumOptions() {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--enable-unsafe-swiftshader'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return { executablePath: chromiumPath(), headless: true, args };
}

// A Chromium with a profile of its own, removed again by close().
export async function openChromium() {
  const profile = await mkdtemp(join(tmpdir(), 'slabling-chromium-'));
  try {
    const context = await chromium.launchPersistentContext(profile, chromiumOptions());
    return {
      context,
      close: async () => {
        await context.close();
        await rm(profile, { recursive: true, force: true });
      },
    };
  } catch (error) {
    await rm(profile, { recursive: true, force: true });
    throw error;
  }
}

// Serves `server` on a free port of this machine only: its origin.
export async function listenLocally(server) {
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return `http://127.0.0.1:${server.address().port}`;
}

// Serves on this machine only what `answer(path)` gives for each request's decoded path:
// { body, type }, or nothing for a 404 (as is a path with '..' in it, or an answer that throws).
export async function serveLocally(answer) {
  const server = createServer(async (request, response) => {
    try {
      const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
      const found = path.includes('..') ? undefined : await answer(path);
      if (!found) throw new Error('not found');
      response.writeHead(200, { 'Content-Type': found.type ?? 'application/octet-stream' });
      response.end(found.body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  return { server, origin: await listenLocally(server) };
}

const moduleTypes = { '.js': 'text/javascript', '.mjs': 'text/javascript', '.html': 'text/html',
  '.json': 'application/json', '.wasm': 'application/wasm' };

// The answer for /node_modules/PACKAGE/FILE when PACKAGE is one of `packages`: that file of the
// node_modules folder `modules`.
export async function moduleFile(modules, packages, path) {
  const inside = path.match(/^\/node_modules\/((?:@[^/]+\/)?[^/]+)\/(.+)$/);
  if (!inside || ![...packages].includes(inside[1])) return undefined;
  return { body: await readFile(join(modules, inside[1], inside[2])), type: moduleTypes[extname(path)] };
}

// Chromium with one tab on `origin + path`, once the page has set window.ready: nothing but
// `origin` is fetched, and the page's uncaught errors gather in `errors`. close() ends it all.
export async function openPage(origin, path) {
  const browser = await openChromium();
  try {
    const { context } = browser;
    const tab = context.pages()[0] ?? await context.newPage();
    // Every wait is for a state of the page; on a busy machine it may come late.
    tab.setDefaultTimeout(120000);
    await tab.route('**', (route) => (route.request().url().startsWith(origin) ? route.continue() : route.abort()));
    const errors = [];
    tab.on('pageerror', (error) => errors.push(String(error)));
    await tab.goto(origin + path);
    await tab.waitForFunction(() => window.ready === true);
    return { tab, errors, close: browser.close };
  } catch (error) {
    await browser.close();
    throw error;
  }
}

// Runs a check's `work` and prints its outcome as one line of JSON: what `work` gives, or
// { error } with exit code 1 when it throws. `cleanup` runs after either.
export async function reportOutcome(work, cleanup) {
  try {
    console.log(JSON.stringify(await work()));
  } catch (error) {
    console.log(JSON.stringify({ error: String(error && error.message || error) }));
    process.exitCode = 1;
  } finally {
    await cleanup();
  }
}
