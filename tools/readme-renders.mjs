// The README's renders of an avatar that moves with its wearer: a VRM 1.0 file (exported with
// --motion follow, the default there) loaded by three.js and three-vrm 3.x in headless Chromium,
// as an app loads it, and drawn at 320 x 320 from in front, over a ground grid of 1 m squares.
// poses:
//   pose-rest.png    at rest;
//   pose-head.png    the head tilted 20 deg (roll) and then turned 30 deg (yaw);
//   pose-crouch.png  the hips lowered 0.15 m, the spine bent 15 deg and the chest 10 deg to a side;
// feelings:
//   feeling-NAME.png each of happy, angry, sad and surprised set to 1, at rest.
// It prints one JSON object: for each picture how many of its pixels differ from the avatar's at
// rest, and fails when a feeling is missing from the file or a picture shows no change.
// Usage (from any folder, after `npm ci` in tests/conformance):
//   node tools/readme-renders.mjs poses|feelings FILE.vrm [FOLDER]   FOLDER: docs/sample by default
import { readFile, writeFile } from 'node:fs/promises';
import { join, dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync, crc32 } from 'node:zlib';
import { moduleFile, openPage, reportOutcome, serveLocally } from '../tests/conformance/chromium.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const modules = join(root, 'tests', 'conformance', 'node_modules');
const [set, vrmFile, folder = join(root, 'docs', 'sample')] = process.argv.slice(2);
if (!['poses', 'feelings'].includes(set) || !vrmFile) {
  console.error('usage: node tools/readme-renders.mjs poses|feelings FILE.vrm [FOLDER]');
  process.exit(2);
}

const size = 320;
// Each pose: the normalized bones' turns (axis x, y, z and degrees, applied in order), the hips'
// move in metres, the expression set to 1. The first is the rest the others are compared with;
// one without a name (the feelings' rest) is not written.
const sets = {
  poses: [
    { name: 'pose-rest' },
    { name: 'pose-head', turns: { head: [[0, 0, 1, 20], [0, 1, 0, 30]] } },
    { name: 'pose-crouch', hips: [0, -0.15, 0], turns: { spine: [[0, 0, 1, 15]], chest: [[0, 0, 1, 10]] } },
  ],
  feelings: [{}, ...['happy', 'angry', 'sad', 'surprised'].map((feeling) => ({ name: `feeling-${feeling}`, expression: feeling }))],
};
const poses = sets[set];

const imports = { three: '/node_modules/three/build/three.module.js',
  'three/addons/': '/node_modules/three/examples/jsm/',
  '@pixiv/three-vrm': '/node_modules/@pixiv/three-vrm/lib/three-vrm.module.js' };
const page = `<!doctype html><html><head><script type="importmap">${JSON.stringify({ imports })}</script></head>
<body style="margin:0"><script type="module">
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { VRMLoaderPlugin } from '@pixiv/three-vrm';

window.render = async (poses, size) => {
  const loader = new GLTFLoader();
  loader.register((parser) => new VRMLoaderPlugin(parser));
  const gltf = await loader.loadAsync('/avatar.vrm');
  const vrm = gltf.userData.vrm;
  if (!vrm) throw new Error('three-vrm found no VRM in the file');
  if (vrm.meta?.metaVersion !== '1') throw new Error('not a VRM 1.0 file');
  const renderer = new THREE.WebGLRenderer({ preserveDrawingBuffer: true, antialias: true });
  renderer.setPixelRatio(1);
  renderer.setSize(size, size);
  document.body.appendChild(renderer.domElement);
  const scene = new THREE.Scene();
  scene.background = new THREE.Color(0xe8e8ec);
  const grid = new THREE.GridHelper(6, 6, 0x9a9aa6, 0xb8b8c2);
  scene.add(grid);
  scene.add(vrm.scene);
  // Our panels are unlit; a light for any material that is not.
  scene.add(new THREE.HemisphereLight(0xffffff, 0x888888, 2));
  vrm.firstPerson?.setup();
  const camera = new THREE.PerspectiveCamera(32, 1, 0.1, 100);
  if (vrm.firstPerson) {
    camera.layers.enable(vrm.firstPerson.thirdPersonOnlyLayer);
    camera.layers.disable(vrm.firstPerson.firstPersonOnlyLayer);
  }
  // A little to the avatar's left and above, so that a turn of the head shows its depth.
  camera.position.set(1.0, 1.4, 3.8);
  camera.lookAt(0, 1, 0);
  const hips = vrm.humanoid.getNormalizedBoneNode('hips');
  const rest = hips.position.clone();
  const gl = renderer.getContext();
  const read = () => {
    const pixels = new Uint8Array(size * size * 4);
    gl.readPixels(0, 0, size, size, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    return pixels;
  };
  const results = [];
  let restPixels = null;
  for (const pose of poses) {
    for (const bone of ['hips', 'spine', 'chest', 'upperChest', 'neck', 'head'])
      vrm.humanoid.getNormalizedBoneNode(bone)?.quaternion.identity();
    for (const [bone, turns] of Object.entries(pose.turns ?? {})) {
      const node = vrm.humanoid.getNormalizedBoneNode(bone);
      if (!node) throw new Error('no bone ' + bone);
      for (const [x, y, z, degrees] of turns)
        node.quaternion.premultiply(new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(x, y, z), degrees * Math.PI / 180));
    }
    hips.position.copy(rest).add(new THREE.Vector3(...(pose.hips ?? [0, 0, 0])));
    vrm.expressionManager.resetValues();
    if (pose.expression) {
      if (!vrm.expressionManager.getExpression(pose.expression)) throw new Error('no expression ' + pose.expression);
      vrm.expressionManager.setValue(pose.expression, 1);
    }
    vrm.update(0);
    vrm.scene.updateMatrixWorld(true);
    renderer.render(scene, camera);
    const pixels = read();
    restPixels ??= pixels;
    let changed = 0;
    for (let i = 0; i < pixels.length; i += 4)
      if (pixels[i] !== restPixels[i] || pixels[i + 1] !== restPixels[i + 1] || pixels[i + 2] !== restPixels[i + 2]) ++changed;
    let text = '';
    for (let i = 0; i < pixels.length; i += 0x8000) text += String.fromCharCode(...pixels.subarray(i, i + 0x8000));
    results.push({ name: pose.name ?? 'rest', changed, pixels: btoa(text) });
  }
  return results;
};
window.ready = true;
</script></body></html>`;

// A PNG of the renderer's pixels (RGBA, the bottom row first), as small as it comes easily: the
// rows top first in RGB, each with the filter that leaves the smallest sum, compressed at level 9,
// a palette when there are at most 256 colours.
function png(rgba) {
  const colours = new Map();
  for (let i = 0; i < rgba.length && colours.size <= 256; i += 4) {
    const key = rgba.readUIntBE(i, 3);
    if (!colours.has(key)) colours.set(key, colours.size);
  }
  const indexed = colours.size <= 256, depth = indexed ? 1 : 3;
  const line = size * depth;
  const rows = [];
  for (let y = 0; y < size; ++y) {
    const row = Buffer.alloc(line), source = (size - 1 - y) * size * 4;
    for (let x = 0; x < size; ++x) {
      if (indexed) row[x] = colours.get(rgba.readUIntBE(source + x * 4, 3));
      else rgba.copy(row, x * 3, source + x * 4, source + x * 4 + 3);
    }
    rows.push(row);
  }
  const filtered = [];
  rows.forEach((row, y) => {
    const up = y ? rows[y - 1] : Buffer.alloc(line);
    let best = null, bestSum = Infinity;
    for (let filter = 0; filter < 5; ++filter) {
      const out = Buffer.alloc(line + 1);
      out[0] = filter;
      let sum = 0;
      for (let i = 0; i < line; ++i) {
        const a = i >= depth ? row[i - depth] : 0, b = up[i], c = i >= depth ? up[i - depth] : 0;
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        const predicted = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
        out[i + 1] = (row[i] - predicted) & 0xff;
        sum += out[i + 1] < 128 ? out[i + 1] : 256 - out[i + 1];
      }
      if (sum < bestSum) [best, bestSum] = [out, sum];
    }
    filtered.push(best);
  });
  const chunk = (type, data) => {
    const length = Buffer.alloc(4), check = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    check.writeUInt32BE(crc32(Buffer.concat([Buffer.from(type), data])));
    return Buffer.concat([length, Buffer.from(type), data, check]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, indexed ? 3 : 2, 0, 0, 0], 8);
  const parts = [Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header)];
  if (indexed) {
    const palette = Buffer.alloc(colours.size * 3);
    for (const [key, index] of colours) palette.writeUIntBE(key, index * 3, 3);
    parts.push(chunk('PLTE', palette));
  }
  parts.push(chunk('IDAT', deflateSync(Buffer.concat(filtered), { level: 9 })), chunk('IEND', Buffer.alloc(0)));
  return Buffer.concat(parts);
}

const { server, origin } = await serveLocally(async (path) => {
  if (path === '/index.html') return { body: page, type: 'text/html' };
  if (path === '/avatar.vrm') return { body: await readFile(vrmFile) };
  return moduleFile(modules, ['three', '@pixiv/three-vrm'], path);
});

let browser;
await reportOutcome(async () => {
  browser = await openPage(origin, '/index.html');
  const { tab, errors } = browser;
  const results = await tab.evaluate(([p, s]) => window.render(p, s), [poses, size]);
  for (const result of results) {
    if (result.name !== 'rest') await writeFile(join(folder, `${result.name}.png`), png(Buffer.from(result.pixels, 'base64')));
    delete result.pixels;
  }
  const unchanged = results.slice(1).filter((result) => result.changed === 0);
  if (unchanged.length) throw new Error('no change in ' + unchanged.map((result) => result.name).join(', '));
  if (errors.length) process.exitCode = 1;
  return { renders: results, errors };
}, async () => {
  await browser?.close();
  server.close();
});
