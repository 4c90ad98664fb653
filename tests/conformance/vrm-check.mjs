// Loads a VRM file with three.js and three-vrm in headless Chromium and prints, as one JSON
// object, what the loader read (meta data, thumbnail, humanoid bones, first-person offset) and
// the colours rendered at the four quadrants of each panel, seen from in front and from behind.
// With POSES (a JSON list of expression lists, such as [[], ["blink"], ["aa", "oh"]]), it also
// shows each pose (every expression named at 1, the others at 0) and reads a 64 x 64 grid over
// the 2 m square from in front and from behind, and what the wearer sees in first person.
// Usage: node vrm-check.mjs FILE.vrm [POSES]
import { readFile } from 'node:fs/promises';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage, reportOutcome, serveLocally } from './chromium.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const vrmFile = process.argv[2];
const poses = JSON.parse(process.argv[3] ?? '[]');

const page = `<!doctype html><html><body style="margin:0">
<script type="importmap">{"imports":{
  "three":"/three/build/three.module.js",
  "three/addons/":"/three/examples/jsm/",
  "@pixiv/three-vrm":"/three-vrm/lib/three-vrm.module.js"}}</script>
<script type="module">
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { VRMLoaderPlugin, VRMMetaLoaderPlugin, VRMUtils } from '@pixiv/three-vrm';

window.check = async (poses) => {
  const loader = new GLTFLoader();
  loader.register((parser) => new VRMLoaderPlugin(parser, {
    metaPlugin: new VRMMetaLoaderPlugin(parser, { needThumbnailImage: true }) }));
  const gltf = await loader.loadAsync('/avatar.vrm');
  const vrm = gltf.userData.vrm;
  if (!vrm) throw new Error('three-vrm found no VRM in the file');
  VRMUtils.rotateVRM0(vrm);

  // VRM 0.x keeps the thumbnail as a texture, VRM 1.0 as an image.
  const meta = { ...vrm.meta };
  const image = meta.texture ? meta.texture.image : meta.thumbnailImage;
  delete meta.texture;
  delete meta.thumbnailImage;
  const thumbnail = image ? { width: image.width, height: image.height } : null;
  const humanBones = {};
  for (const [name, bone] of Object.entries(vrm.humanoid.humanBones)) humanBones[name] = bone.node.name;
  const head = vrm.humanoid.getRawBoneNode('head');
  vrm.scene.updateMatrixWorld(true);
  const headPosition = new THREE.Vector3().setFromMatrixPosition(head.matrixWorld);
  const offset = vrm.lookAt ? vrm.lookAt.offsetFromHeadBone.toArray() : null;

  const size = 256;
  const renderer = new THREE.WebGLRenderer({ preserveDrawingBuffer: true, antialias: false });
  renderer.setSize(size, size);
  renderer.outputColorSpace = THREE.LinearSRGBColorSpace;
  document.body.appendChild(renderer.domElement);
  const scene = new THREE.Scene();
  scene.background = new THREE.Color(0.5, 0.5, 0.5);
  scene.add(vrm.scene);
  const panels = { front: vrm.scene.getObjectByName('FrontPanel'), back: vrm.scene.getObjectByName('BackPanel') };
  for (const panel of Object.values(panels)) panel.traverse((o) => { if (o.material) o.material.colorWrite = true; });
  const gl = renderer.getContext();

  // Renders with the given panels visible, from the given side, and reads the colours at the
  // centres of the four quadrants of the 2 m x 2 m square, as the viewer sees them.
  const view = (side, visible) => {
    for (const [name, panel] of Object.entries(panels)) panel.visible = visible.includes(name);
    const camera = new THREE.PerspectiveCamera(50, 1, 0.1, 100);
    camera.position.set(0, 1, side === 'front' ? 4 : -4);
    camera.lookAt(0, 1, 0);
    camera.updateMatrixWorld(true);
    renderer.render(scene, camera);
    const sample = (x, y) => {
      const p = new THREE.Vector3(x, y, 0).project(camera);
      const px = Math.round((p.x + 1) / 2 * size), py = Math.round((p.y + 1) / 2 * size);
      const pixel = new Uint8Array(4);
      gl.readPixels(px, py, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
      return Array.from(pixel.slice(0, 3));
    };
    // The viewer's left is -x from the front and +x from behind.
    const left = side === 'front' ? -0.5 : 0.5;
    // An 8 x 8 grid over the 2 m square, as the viewer sees it: rows from the top, each row
    // from the viewer's left; cell centres 0.25 m apart.
    const grid = [];
    for (let row = 0; row < 8; ++row)
      for (let column = 0; column < 8; ++column) {
        const across = -1 + (column + 0.5) / 4;
        grid.push(sample(side === 'front' ? across : -across, 2 - (row + 0.5) / 4));
      }
    return { topLeft: sample(left, 1.5), topRight: sample(-left, 1.5),
             bottomLeft: sample(left, 0.5), bottomRight: sample(-left, 0.5), grid };
  };
  const renders = {};
  for (const side of ['front', 'back'])
    for (const visible of [['front'], ['back'], ['front', 'back']])
      renders[side + ':' + visible.join('+')] = view(side, visible);
  for (const panel of Object.values(panels)) panel.visible = true;

  // How three.js draws each panel's material: blended or cut out, and how its picture is
  // minified.
  const materials = {};
  for (const [name, panel] of Object.entries(panels))
    panel.traverse((o) => {
      if (!o.material) return;
      const map = o.material.map;
      materials[name] = { transparent: o.material.transparent, alphaTest: o.material.alphaTest,
        mipmaps: !!map && map.generateMipmaps && map.minFilter === THREE.LinearMipmapLinearFilter };
    });

  // The painted pixels a camera sees: those that differ from the background.
  const painted = (camera) => {
    renderer.render(scene, camera);
    const pixels = new Uint8Array(size * size * 4);
    gl.readPixels(0, 0, size, size, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    let count = 0;
    for (let i = 0; i < pixels.length; i += 4)
      if (Math.abs(pixels[i] - 128) > 2 || Math.abs(pixels[i + 1] - 128) > 2 || Math.abs(pixels[i + 2] - 128) > 2) ++count;
    return count;
  };
  // First person: the wearer's camera stands at the look-at position and sees the first-person
  // layer; with the head moved 3 cm each way (a lean against the root), it must see nothing of
  // the avatar. A mirror's camera sees the third-person layer: both panels.
  vrm.firstPerson.setup();
  const wearer = new THREE.PerspectiveCamera(90, 1, 0.01, 100);
  wearer.layers.enable(vrm.firstPerson.firstPersonOnlyLayer);
  wearer.layers.disable(vrm.firstPerson.thirdPersonOnlyLayer);
  const mirror = new THREE.PerspectiveCamera(50, 1, 0.1, 100);
  mirror.layers.enable(vrm.firstPerson.thirdPersonOnlyLayer);
  mirror.layers.disable(vrm.firstPerson.firstPersonOnlyLayer);
  // What the wearer's camera paints from the viewpoint, looking ahead and looking behind.
  const wearerSees = () => {
    const eye = vrm.lookAt.getLookAtWorldPosition(new THREE.Vector3());
    const seen = {};
    for (const [way, z] of [['ahead', 1], ['behind', -1]]) {
      wearer.position.copy(eye);
      wearer.lookAt(eye.x, eye.y, eye.z + z);
      wearer.updateMatrixWorld(true);
      seen[way] = painted(wearer);
    }
    return seen;
  };
  const hips = vrm.humanoid.getNormalizedBoneNode('hips');
  const rest = hips.position.clone();
  const firstPerson = {};
  const leans = { back: [0, 0, -0.03], forward: [0, 0, 0.03], left: [0.03, 0, 0],
    right: [-0.03, 0, 0], up: [0, 0.03, 0], down: [0, -0.03, 0], none: [0, 0, 0] };
  for (const [name, move] of Object.entries(leans)) {
    hips.position.copy(rest).add(new THREE.Vector3(...move));
    vrm.update(0);
    vrm.scene.updateMatrixWorld(true);
    firstPerson[name] = wearerSees();
  }
  hips.position.copy(rest);
  vrm.update(0);
  const thirdPerson = {};
  for (const [side, z] of [['front', 4], ['back', -4]]) {
    mirror.position.set(0, 1, z);
    mirror.lookAt(0, 1, 0);
    mirror.updateMatrixWorld(true);
    thirdPerson[side] = painted(mirror);
  }

  // At a distance: the spread of the pixels well inside the panels seen from 25 m in front.
  const far = new THREE.PerspectiveCamera(50, 1, 0.1, 100);
  far.layers.enable(vrm.firstPerson.thirdPersonOnlyLayer);
  far.position.set(0, 1, 25);
  far.lookAt(0, 1, 0);
  far.updateMatrixWorld(true);
  renderer.render(scene, far);
  const block = new Uint8Array(16 * 16 * 4);
  gl.readPixels(size / 2 - 8, size / 2 - 8, 16, 16, gl.RGBA, gl.UNSIGNED_BYTE, block);
  let sum = 0, squares = 0;
  for (let i = 0; i < block.length; i += 4) { sum += block[i]; squares += block[i] * block[i]; }
  const n = block.length / 4, mean = sum / n;
  const distance = { mean, spread: Math.sqrt(Math.max(0, squares / n - mean * mean)) };

  // Expressions: each pose seen from in front and from behind on a fine grid (rows from the
  // top, each row from the viewer's left), and by the wearer looking ahead and behind.
  const posed = [];
  const fine = 64;
  const grid = (side) => {
    const camera = new THREE.PerspectiveCamera(50, 1, 0.1, 100);
    camera.layers.enable(vrm.firstPerson.thirdPersonOnlyLayer);
    camera.position.set(0, 1, side === 'front' ? 4 : -4);
    camera.lookAt(0, 1, 0);
    camera.updateMatrixWorld(true);
    renderer.render(scene, camera);
    const pixels = new Uint8Array(size * size * 4);
    gl.readPixels(0, 0, size, size, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    const colours = [];
    for (let row = 0; row < fine; ++row)
      for (let column = 0; column < fine; ++column) {
        const across = -1 + (column + 0.5) * 2 / fine;
        const p = new THREE.Vector3(side === 'front' ? across : -across, 2 - (row + 0.5) * 2 / fine, 0).project(camera);
        const px = Math.min(size - 1, Math.floor((p.x + 1) / 2 * size));
        const py = Math.min(size - 1, Math.floor((p.y + 1) / 2 * size));
        const i = (py * size + px) * 4;
        colours.push(pixels[i], pixels[i + 1], pixels[i + 2]);
      }
    return colours;
  };
  for (const names of poses) {
    for (const name of Object.keys(vrm.expressionManager.expressionMap)) vrm.expressionManager.setValue(name, 0);
    for (const name of names) {
      if (!vrm.expressionManager.getExpression(name)) throw new Error('no expression ' + name);
      vrm.expressionManager.setValue(name, 1);
    }
    vrm.update(0);
    vrm.scene.updateMatrixWorld(true);
    posed.push({ names, front: grid('front'), back: grid('back'), firstPerson: wearerSees() });
  }

  return { meta, thumbnail, humanBones, headY: headPosition.y, offsetFromHeadBone: offset, renders,
    materials, firstPerson, thirdPerson, distance, poses: posed };
};
window.ready = true;
</script></body></html>`;

const files = {
  '/index.html': { body: page, type: 'text/html' },
  '/avatar.vrm': { path: vrmFile, type: 'application/octet-stream' },
};
const roots = { '/three/': join(here, 'node_modules/three/'), '/three-vrm/': join(here, 'node_modules/@pixiv/three-vrm/') };

const { server, origin } = await serveLocally(async (path) => {
  const file = files[path];
  if (file) return { body: file.body ?? await readFile(file.path), type: file.type };
  const root = Object.keys(roots).find((prefix) => path.startsWith(prefix));
  return root && { body: await readFile(join(roots[root], path.slice(root.length))), type: 'text/javascript' };
});

let browser;
await reportOutcome(async () => {
  browser = await openPage(origin, '/index.html');
  const { tab, errors } = browser;
  const result = await tab.evaluate((list) => window.check(list), poses);
  return { ...result, errors };
}, async () => {
  await browser?.close();
  server.close();
});
