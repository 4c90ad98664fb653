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
import { readFile } from 'node:fs/promises';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { moduleFile, openChromium, reportOutcome, serveLocally } from './chromium.mjs';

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

const { server, origin } = await serveLocally(async (path) => {
  const page = path.match(/^\/page\/(.+)\.html$/);
  const file = path.match(/^\/files\/(\d+)\.vrm$/);
  if (page && clients[page[1]]) return { body: pageOf(page[1]), type: 'text/html' };
  if (file && jobs.runs[Number(file[1])]) return { body: await readFile(jobs.runs[Number(file[1])].file) };
  if (path === '/legacy-clients-page.js')
    return { body: await readFile(join(here, 'legacy-clients-page.js')), type: 'text/javascript' };
  return moduleFile(join(here, 'node_modules'), served, path);
});

let browser;
await reportOutcome(async () => {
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
  return { versions, blocked, runs };
}, async () => {
  await browser?.close();
  server.close();
});
