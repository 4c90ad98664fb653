// Debian's Chromium for the tests' pages: the browser on PATH (or SLABLING_CHROMIUM), headless,
// with nothing that reaches the network by itself. Its sandbox is turned off only where it cannot
// start, as root.
import { accessSync, constants } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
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
