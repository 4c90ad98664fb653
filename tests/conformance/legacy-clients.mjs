// Drives the expressions of VRM files in several real clients, one headless Chromium for all:
// three-vrm 3.x on three r187, three-vrm 1.0 on three r151, three-vrm 0.6 on three r137 (each
// page with an import map to its own copy of three.js) and Babylon.js's glTF loader. Each run
// loads one file in one client, sets each expression named to 1 and back to 0, and reads the
// colours at points of the front picture (legacy-clients-page.js). Prints one JSON object:
// { versions: {client: {package: version}}, blocked: [requests to other hosts, refused],
//   runs: [{ ...the run, result or error, errors }] }.
// Usage: node legacy-clients.mjs JOBS, JOBS being JSON:
//   { "size": 384, "points": [[u, v], ...],
//     "runs": [{ "client": "three-vrm-1.0", "file": "faces0.vrm", "format": "0",
//                "names": ["blink", "aa", ...], "gazes": [{ "name", "toward" }, ...],
//                "together": [["happy", "blink"], ...] }, ...] }
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { join, dirname, extname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openChromium, listenLocally } from './chromium.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const jobs = JSON.parse(process.argv[2]);

// Each client's packages (folders of node_modules) and how its page loads them.
const clients = {
  'three-vrm-3': { three: 'three', vrm: '@pixiv/three-vrm' },
  'three-vrm-1.0': { three: 'three-r151', vrm: 'three-vrm-1.0' },
  'three-vrm-0.6': { three: 'three-r137', vrm: 'three-vrm-0.6' },
  babylon: { scripts: ['babylonjs/babylon.js', 'babylonjs-loaders/babylon.glTF2FileLoader.js'],
    packages: ['babylonjs', 'babylonjs-loaders'] },
};

function pageOf(client) {
  const setup = clients[client];
  let head = '';
  if (setup.three) {
    const three = `/node_modules/${setup.three}/`;
    const imports = { three: three + 'build/three.module.js', 'three/examples/jsm/': three + 'examples/jsm/',
      'three/addons/': three + 'examples/jsm/', '@pixiv/three-vrm': `/node_modules/${setup.vrm}/lib/three-vrm.module.js` };
    head = `<script type="importmap">${JSON.stringify({ imports })}</script>`;
  } else {
    head = setup.scripts.map((script) => `<script src="/node_modules/${script}"></script>`).join('');
  }
  return `<!doctype html><html><head>${head}</head><body style="margin:0">
<script type="module">
import { run } from '/legacy-clients-page.js';
window.run = run;
window.ready = true;
</script></body></html>`;
}

const served = new Set(Object.values(clients).flatMap((c) => c.packages ?? [c.three, c.vrm]));
const versions = {};
for (const [client, setup] of Object.entries(clients)) {
  versions[client] = {};
  for (const name of setup.packages ?? [setup.three, setup.vrm]) {
    const manifest = JSON.parse(await readFile(join(here, 'node_modules', name, 'package.json'), 'utf8'));
    versions[client][manifest.name] = manifest.version;
  }
}

const types = { '.js': 'text/javascript', '.mjs': 'text/javascript', '.html': 'text/html',
  '.json': 'application/json', '.wasm': 'application/wasm' };
const server = createServer(async (request, response) => {
  try {
    const url = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    if (url.includes('..')) throw new Error('not found');
    let body, type;
    const page = url.match(/^\/page\/(.+)\.html$/);
    const file = url.match(/^\/files\/(\d+)\.vrm$/);
    if (page && clients[page[1]]) {
      body = pageOf(page[1]);
      type = 'text/html';
    } else if (file && jobs.runs[Number(file[1])]) {
      body = await readFile(jobs.runs[Number(file[1])].file);
      type = 'application/octet-stream';
    } else if (url === '/legacy-clients-page.js') {
      body = await readFile(join(here, 'legacy-clients-page.js'));
      type = 'text/javascript';
    } else {
      const inside = url.match(/^\/node_modules\/((?:@[^/]+\/)?[^/]+)\/(.+)$/);
      if (!inside || !served.has(inside[1])) throw new Error('not found');
      body = await readFile(join(here, 'node_modules', inside[1], inside[2]));
      type = types[extname(url)] ?? 'application/octet-stream';
    }
    response.writeHead(200, { 'Content-Type': type });
    response.end(body);
  } catch {
    response.writeHead(404);
    response.end();
  }
});
const origin = await listenLocally(server);

let browser;
try {
  browser = await openChromium();
  const { context } = browser;
  // Every wait is for a state of the page; on a busy machine it may come late.
  context.setDefaultTimeout(120000);
  // Nothing leaves the machine: a request elsewhere is refused and told.
  const blocked = [];
  await context.route('**', (route) => {
    if (route.request().url().startsWith(origin)) return route.continue();
    blocked.push(route.request().url());
    return route.abort();
  });
  for (const page of context.pages()) await page.close();
  const runs = [];
  for (const [index, run] of jobs.runs.entries()) {
    const tab = await context.newPage();
    const errors = [];
    tab.on('pageerror', (error) => errors.push(String(error)));
    const job = { client: run.client, url: `/files/${index}.vrm`, format: run.format, size: jobs.size,
      names: run.names, gazes: run.gazes, together: run.together, points: jobs.points };
    let outcome;
    try {
      if (!clients[run.client]) throw new Error('no client ' + run.client);
      await tab.goto(`${origin}/page/${run.client}.html`);
      await tab.waitForFunction(() => window.ready === true);
      outcome = { result: await tab.evaluate((j) => window.run(j), job) };
    } catch (error) {
      outcome = { error: String(error && error.message || error) };
    }
    runs.push({ ...run, ...outcome, errors });
    await tab.close();
  }
  console.log(JSON.stringify({ versions, blocked, runs }));
} catch (error) {
  console.log(JSON.stringify({ error: String(error && error.message || error) }));
  process.exitCode = 1;
} finally {
  await browser?.close();
  server.close();
}
