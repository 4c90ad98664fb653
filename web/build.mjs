// Makes the site of the web edition from the page's sources and the library built as WebAssembly:
//   node web/build.mjs SITE LIBRARY_FOLDER ICON_FOLDER words.json
// LIBRARY_FOLDER holds slabling.js and slabling.wasm, ICON_FOLDER what make-icon draws. The page's
// scripts are bundled and minified by esbuild, three.js and its VRM loader shaken down to what the
// preview uses, in a bundle of its own that the page loads once it is usable. Every file the page
// needs is listed in the service worker, whose version is a digest of them all, so that a new
// build replaces the cache of the old; each text file gets a gzip and a brotli copy beside it,
// which web/serve.mjs sends to a browser that takes them.
import { build, transform } from 'esbuild';
import { createHash } from 'node:crypto';
import { copyFile, mkdir, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));
const [site, libraryFolder, iconFolder, wordsFile] = process.argv.slice(2);
if (!wordsFile) {
  process.stderr.write('usage: node web/build.mjs SITE LIBRARY_FOLDER ICON_FOLDER words.json\n');
  process.exit(2);
}
const kCompressed = /\.(html|js|css|json|wasm|svg|webmanifest|txt)$/;
const kThemeColour = '#2f6f8f';  // the icon's ground

await rm(site, { recursive: true, force: true });
await mkdir(join(site, 'icons'), { recursive: true });

// The page's scripts: app.js and what it imports, the preview in a chunk of its own.
await build({
  entryPoints: [join(here, 'app.js')],
  outdir: site,
  bundle: true,
  splitting: true,
  format: 'esm',
  minify: true,
  target: ['es2022'],
  chunkNames: '[name]-[hash]',
  legalComments: 'linked',
  logLevel: 'warning',
});
// The worker is a classic script (it loads the library with importScripts), as is the check
// that runs before the page's modules (a saved copy opened as a file loads no modules).
for (const name of ['worker.js', 'boot.js']) {
  const { code } = await transform(await readFile(join(here, name), 'utf8'), { minify: true, target: 'es2022', loader: 'js' });
  await writeFile(join(site, name), code);
}
{
  const { code } = await transform(await readFile(join(libraryFolder, 'slabling.js'), 'utf8'), { minify: true, target: 'es2020', loader: 'js' });
  await writeFile(join(site, 'slabling.js'), code);
}
await copyFile(join(libraryFolder, 'slabling.wasm'), join(site, 'slabling.wasm'));
{
  const { code } = await transform(await readFile(join(here, 'style.css'), 'utf8'), { minify: true, loader: 'css' });
  await writeFile(join(site, 'style.css'), code);
}
await writeFile(join(site, 'words.json'), JSON.stringify(JSON.parse(await readFile(wordsFile, 'utf8'))));
await copyFile(join(here, 'index.html'), join(site, 'index.html'));
for (const [from, to] of [['three/LICENSE', 'three-LICENSE.txt'], ['@pixiv/three-vrm/LICENSE', 'three-vrm-LICENSE.txt']])
  await copyFile(join(here, 'node_modules', from), join(site, to));

// The icons and the manifest that makes the page an app a browser installs.
await copyFile(join(iconFolder, 'slabling.svg'), join(site, 'icons/slabling.svg'));
for (const size of [64, 256]) await copyFile(join(iconFolder, `slabling-${size}.png`), join(site, `icons/slabling-${size}.png`));
const manifest = {
  name: 'Slabling',
  short_name: 'Slabling',
  description: 'A VRM avatar from flat pictures, made on this computer',
  start_url: './',
  scope: './',
  id: './',
  display: 'standalone',
  background_color: '#f4f4f2',
  theme_color: kThemeColour,
  icons: [
    { src: 'icons/slabling.svg', sizes: 'any', type: 'image/svg+xml', purpose: 'any' },
    { src: 'icons/slabling-256.png', sizes: '256x256', type: 'image/png', purpose: 'any' },
    { src: 'icons/slabling-64.png', sizes: '64x64', type: 'image/png', purpose: 'any' },
  ],
};
await writeFile(join(site, 'manifest.webmanifest'), JSON.stringify(manifest));

// Every file of the site, as the page asks for it.
async function filesOf(folder) {
  const found = [];
  for (const entry of await readdir(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) found.push(...await filesOf(path));
    else found.push(relative(site, path));
  }
  return found.sort();
}
const files = await filesOf(site);
const digest = createHash('sha256');
for (const file of files) digest.update(file).update('\0').update(await readFile(join(site, file)));
const version = digest.digest('hex').slice(0, 16);
const listed = files.map((file) => (file === 'index.html' ? './' : file));
const worker = (await readFile(join(here, 'sw.js'), 'utf8'))
  .replace("'VERSION'", JSON.stringify(version)).replace("['FILES']", JSON.stringify(listed));
await writeFile(join(site, 'sw.js'), (await transform(worker, { minify: true, target: 'es2022', loader: 'js' })).code);

// The compressed copies, where they are smaller.
let plain = 0, sent = 0;
for (const file of await filesOf(site)) {
  const path = join(site, file);
  const bytes = await readFile(path);
  plain += bytes.length;
  if (!kCompressed.test(file)) { sent += bytes.length; continue; }
  const brotli = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length } });
  const gzip = gzipSync(bytes, { level: 9 });
  if (gzip.length < bytes.length) await writeFile(`${path}.gz`, gzip);
  if (brotli.length < bytes.length) await writeFile(`${path}.br`, brotli);
  sent += Math.min(bytes.length, brotli.length);
}
const size = (bytes) => `${(bytes / 1e6).toFixed(2)} MB`;
process.stdout.write(`The site: ${files.length + 1} files, ${size(plain)}, ${size(sent)} with brotli (version ${version}).\n`);
