// Poses a VRM file as an app does, in three-vrm 3.x (three r187) or three-vrm 1.0 (three r151) in
// headless Chromium, and prints one JSON object: for each pose the colours of a grid of points
// of the 2 m square in front of the avatar (seen from 4 m in front, the third person's layer),
// how far the pose moved the hips, and what the wearer's first-person camera paints looking
// ahead and behind (0: nothing). With a folder, each pose's render is written there as a PNG.
// Usage: node motion-check.mjs CLIENT FILE.vrm FORMAT JOB [FOLDER]
//   CLIENT three-vrm-3 or three-vrm-1.0; FORMAT "0" or "1";
//   JOB { "grid": N, "track": NODE, "poses": [{ "name": ..., "head": [[axis x, y, z, degrees], ...],
//         "hips": [dx, dy, dz], "steps": K, "dt": SECONDS }, ...] }: the head's turns in order,
//   then the hips moved. A pose without steps is applied with vrm.update(0), which leaves the
//   spring bones as they were; one with steps runs K updates of dt seconds each (the springs
//   carry on from the pose before), and reports for the node named NODE after each update how
//   far it is from where it would stand moving rigidly with the head ("trail"), and how far
//   that place is from the node's own at rest ("swing").
import { readFile, writeFile } from 'node:fs/promises';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { moduleFile, openPage, reportOutcome, serveLocally } from './chromium.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const [client, vrmFile, format, jobText, folder] = process.argv.slice(2);
const job = JSON.parse(jobText);
const clients = { 'three-vrm-3': { three: 'three', vrm: '@pixiv/three-vrm' },
  'three-vrm-1.0': { three: 'three-r151', vrm: 'three-vrm-1.0' } };
const setup = clients[client];

const imports = { three: `/node_modules/${setup.three}/build/three.module.js`,
  'three/addons/': `/node_modules/${setup.three}/examples/jsm/`,
  '@pixiv/three-vrm': `/node_modules/${setup.vrm}/lib/three-vrm.module.js` };
const page = `<!doctype html><html><head><script type="importmap">${JSON.stringify({ imports })}</script></head>
<body style="margin:0"><script type="module">
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { VRMLoaderPlugin } from '@pixiv/three-vrm';

window.check = async (job, format) => {
  const loader = new GLTFLoader();
  loader.register((parser) => new VRMLoaderPlugin(parser));
  const gltf = await loader.loadAsync('/avatar.vrm');
  const vrm = gltf.userData.vrm;
  if (!vrm) throw new Error('three-vrm found no VRM in the file');
  // A VRM 0.x avatar faces -Z: turned half a turn, as VRMUtils.rotateVRM0 does; the springs
  // then start from there.
  if (format === '0') vrm.scene.rotation.y = Math.PI;
  vrm.scene.updateMatrixWorld(true);
  vrm.springBoneManager?.setInitState?.();
  const size = 256;
  const renderer = new THREE.WebGLRenderer({ preserveDrawingBuffer: true, antialias: false });
  renderer.setPixelRatio(1);
  renderer.setSize(size, size);
  // The colours as the textures hold them, and a background of exactly 128 grey.
  if ('outputColorSpace' in renderer) renderer.outputColorSpace = THREE.LinearSRGBColorSpace;
  document.body.appendChild(renderer.domElement);
  const scene = new THREE.Scene();
  scene.background = new THREE.Color(0.5, 0.5, 0.5);
  scene.add(vrm.scene);
  vrm.firstPerson.setup();
  const viewer = new THREE.PerspectiveCamera(50, 1, 0.1, 100);
  viewer.layers.enable(vrm.firstPerson.thirdPersonOnlyLayer);
  viewer.layers.disable(vrm.firstPerson.firstPersonOnlyLayer);
  viewer.position.set(0, 1, 4);
  viewer.lookAt(0, 1, 0);
  viewer.updateMatrixWorld(true);
  const wearer = new THREE.PerspectiveCamera(90, 1, 0.01, 100);
  wearer.layers.enable(vrm.firstPerson.firstPersonOnlyLayer);
  wearer.layers.disable(vrm.firstPerson.thirdPersonOnlyLayer);
  const gl = renderer.getContext();
  const read = () => {
    const pixels = new Uint8Array(size * size * 4);
    gl.readPixels(0, 0, size, size, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    return pixels;
  };
  const painted = (pixels) => {
    let count = 0;
    for (let i = 0; i < pixels.length; i += 4)
      if (Math.abs(pixels[i] - 128) > 2 || Math.abs(pixels[i + 1] - 128) > 2 || Math.abs(pixels[i + 2] - 128) > 2) ++count;
    return count;
  };
  const head = vrm.humanoid.getNormalizedBoneNode('head');
  const hips = vrm.humanoid.getNormalizedBoneNode('hips');
  const rawHips = vrm.humanoid.getRawBoneNode('hips');
  const rawHead = vrm.humanoid.getRawBoneNode('head');
  const rest = hips.position.clone();
  const restHips = new THREE.Vector3();
  vrm.update(0);
  vrm.scene.updateMatrixWorld(true);
  rawHips.getWorldPosition(restHips);
  // The tracked node at rest, in the scene and in the head's space.
  const tracked = job.track ? vrm.scene.getObjectByName(job.track) : null;
  if (job.track && !tracked) throw new Error('no node ' + job.track);
  const trackedRest = tracked ? tracked.getWorldPosition(new THREE.Vector3()) : null;
  const trackedOnHead = tracked ? rawHead.worldToLocal(trackedRest.clone()) : null;
  const results = [];
  for (const pose of job.poses) {
    head.quaternion.identity();
    for (const [x, y, z, degrees] of pose.head ?? [])
      head.quaternion.premultiply(new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(x, y, z), degrees * Math.PI / 180));
    hips.position.copy(rest).add(new THREE.Vector3(...(pose.hips ?? [0, 0, 0])));
    const trail = [], swing = [];
    if (!pose.steps) {
      vrm.update(0);
      vrm.scene.updateMatrixWorld(true);
    }
    for (let step = 0; step < (pose.steps ?? 0); ++step) {
      vrm.update(pose.dt);
      vrm.scene.updateMatrixWorld(true);
      if (!tracked) continue;
      const rigid = rawHead.localToWorld(trackedOnHead.clone());
      trail.push(tracked.getWorldPosition(new THREE.Vector3()).distanceTo(rigid));
      swing.push(rigid.distanceTo(trackedRest));
    }
    const moved = new THREE.Vector3();
    rawHips.getWorldPosition(moved);
    moved.sub(restHips);
    renderer.render(scene, viewer);
    const pixels = read();
    // The grid's points, cell centres over the 2 m square from the top left as the viewer sees
    // it, each also read where the hips' move carries it.
    const colours = [], carried = [];
    for (let row = 0; row < job.grid; ++row)
      for (let column = 0; column < job.grid; ++column) {
        const x = -1 + (column + 0.5) * 2 / job.grid, y = 2 - (row + 0.5) * 2 / job.grid;
        for (const [list, point] of [[colours, [x, y, 0]], [carried, [x + moved.x, y + moved.y, moved.z]]]) {
          const p = new THREE.Vector3(...point).project(viewer);
          const px = Math.min(size - 1, Math.max(0, Math.floor((p.x + 1) / 2 * size)));
          const py = Math.min(size - 1, Math.max(0, Math.floor((p.y + 1) / 2 * size)));
          const i = (py * size + px) * 4;
          list.push([pixels[i], pixels[i + 1], pixels[i + 2]]);
        }
      }
    const picture = renderer.domElement.toDataURL('image/png');
    const eye = vrm.lookAt.getLookAtWorldPosition(new THREE.Vector3());
    const wearerSees = {};
    for (const [way, z] of [['ahead', 1], ['behind', -1]]) {
      wearer.position.copy(eye);
      wearer.lookAt(eye.x, eye.y, eye.z + z);
      wearer.updateMatrixWorld(true);
      renderer.render(scene, wearer);
      wearerSees[way] = painted(read());
    }
    results.push({ name: pose.name, moved: moved.toArray(), colours, carried, firstPerson: wearerSees, picture,
      trail, swing });
  }
  return { poses: results };
};
window.ready = true;
</script></body></html>`;

const { server, origin } = await serveLocally(async (path) => {
  if (path === '/index.html') return { body: page, type: 'text/html' };
  if (path === '/avatar.vrm') return { body: await readFile(vrmFile) };
  return moduleFile(join(here, 'node_modules'), [setup.three, setup.vrm], path);
});

let browser;
await reportOutcome(async () => {
  if (!setup) throw new Error('no client ' + client);
  browser = await openPage(origin, '/index.html');
  const { tab, errors } = browser;
  const result = await tab.evaluate(([j, f]) => window.check(j, f), [job, format]);
  for (const pose of result.poses) {
    if (folder) await writeFile(join(folder, `${client}-${format}-${pose.name}.png`),
      Buffer.from(pose.picture.split(',')[1], 'base64'));
    delete pose.picture;
  }
  return { ...result, errors };
}, async () => {
  await browser?.close();
  server.close();
});
