// The browser side of legacy-clients.mjs: loads one avatar in one client (three-vrm 3.x, 1.0
// or 0.6 on the three.js its page maps "three" to, or Babylon.js's glTF loader), sets each
// expression to 1 and back to 0 the way an app of that client does, renders the front after
// each change, and reads the colours at the given points of the front picture.
//
// run(job): job = { client, url, format ("0" or "1"), size, names: [the client's expression
// names], points: [[u, v], ...] in fractions of the front picture (v from the top) }. Gives
// { known: {name: whether the client has it}, targets: {mesh: [morph target names]} (Babylon),
// neutral: [[r, g, b] per point], expressions: {name: {on: [...], off: [...]}} }. With
// job.gazes ([{name, toward: [left, up, forward]}], three-vrm 1.0 and 3.x) the look-at is
// turned toward a point that far from the eyes, in the avatar's own axes, and back ahead:
// gazes: {name: {on, off}}. With job.together ([[names], ...]) each list is set to 1 at once:
// together: [colours per list].

// Where a point of the front picture lies in the file's own axes, and where a viewer in front
// of the face stands: a VRM 0.x avatar faces -Z (its left at -X), a VRM 1.0 avatar +Z; the
// front panel is the 2 m square from the ground up, centred on the Y axis.
function filePoint(format, [u, v]) {
  const facing = format === '0' ? -1 : 1;
  return [facing * (-1 + 2 * u), 2 - 2 * v, 0];
}
function viewer(format) {
  const facing = format === '0' ? -1 : 1;
  return { eye: [0, 1, 2.5 * facing], target: [0, 1, 0] };
}

// The colours of a canvas at pixel positions (x from the left, y from the top), read through a
// 2D canvas so that every client's rows come the same way up.
function readColours(canvas, size, positions) {
  const copy = document.createElement('canvas');
  copy.width = size;
  copy.height = size;
  const context = copy.getContext('2d', { willReadFrequently: true });
  context.drawImage(canvas, 0, 0);
  const pixels = context.getImageData(0, 0, size, size).data;
  return positions.map(([x, y]) => {
    const px = Math.min(size - 1, Math.max(0, Math.floor(x)));
    const py = Math.min(size - 1, Math.max(0, Math.floor(y)));
    const i = (py * size + px) * 4;
    return [pixels[i], pixels[i + 1], pixels[i + 2]];
  });
}

// three-vrm on the three.js of this page's import map.
async function openThree(job) {
  const THREE = await import('three');
  const { GLTFLoader } = await import('three/examples/jsm/loaders/GLTFLoader.js');
  const library = await import('@pixiv/three-vrm');
  const loader = new GLTFLoader();
  let vrm, expressions;
  if (job.client === 'three-vrm-0.6') {
    // 0.6: the glTF first, then VRM.from; expressions are VRM 0.x blend shape presets.
    const gltf = await loader.loadAsync(job.url);
    vrm = await library.VRM.from(gltf);
    if (!vrm.blendShapeProxy) throw new Error('three-vrm 0.6 found no blend shapes');
    expressions = {
      has: (name) => !!vrm.blendShapeProxy.getBlendShapeGroup(name),
      set: (name, weight) => vrm.blendShapeProxy.setValue(name, weight),
    };
  } else {
    loader.register((parser) => new library.VRMLoaderPlugin(parser));
    const gltf = await loader.loadAsync(job.url);
    vrm = gltf.userData.vrm;
    if (!vrm || !vrm.expressionManager) throw new Error('three-vrm found no VRM expressions');
    expressions = {
      has: (name) => !!vrm.expressionManager.getExpression(name),
      set: (name, weight) => vrm.expressionManager.setValue(name, weight),
    };
  }
  const size = job.size;
  const renderer = new THREE.WebGLRenderer({ preserveDrawingBuffer: true, antialias: false });
  renderer.setPixelRatio(1);
  renderer.setSize(size, size);
  // The pictures' own sRGB colours on screen. three-vrm 0.6 marks glTF materials' pictures
  // as linear, so r137's default linear output shows them as they are; from 1.0 on the
  // pictures are sRGB, which r152 and later write back as sRGB by default (outputColorSpace)
  // and older releases when asked (outputEncoding).
  if (job.client !== 'three-vrm-0.6' && !('outputColorSpace' in renderer))
    renderer.outputEncoding = THREE.sRGBEncoding;
  document.body.appendChild(renderer.domElement);
  const scene = new THREE.Scene();
  scene.background = new THREE.Color(0.5, 0.5, 0.5);
  scene.add(vrm.scene);
  vrm.scene.updateMatrixWorld(true);
  const { eye, target } = viewer(job.format);
  const camera = new THREE.PerspectiveCamera(50, 1, 0.1, 100);
  camera.position.copy(vrm.scene.localToWorld(new THREE.Vector3(...eye)));
  camera.lookAt(vrm.scene.localToWorld(new THREE.Vector3(...target)));
  camera.updateMatrixWorld(true);
  const positions = job.points.map((point) => {
    const p = vrm.scene.localToWorld(new THREE.Vector3(...filePoint(job.format, point))).project(camera);
    return [(p.x + 1) / 2 * size, (1 - p.y) / 2 * size];
  });
  // The look-at aimed at a point `toward` the eyes (left, up, forward in the avatar's axes), or
  // ahead again (null), as apps aim it at a camera or at another avatar.
  const aim = new THREE.Object3D();
  scene.add(aim);
  const look = job.client === 'three-vrm-0.6' ? null : (toward) => {
    if (!toward) {
      vrm.lookAt.target = null;
      vrm.lookAt.yaw = 0;
      vrm.lookAt.pitch = 0;
      return;
    }
    const facing = job.format === '0' ? -1 : 1;
    const eyes = vrm.lookAt.getLookAtWorldPosition(new THREE.Vector3());
    aim.position.set(eyes.x + facing * toward[0], eyes.y + toward[1], eyes.z + facing * toward[2]);
    aim.updateMatrixWorld(true);
    vrm.lookAt.target = aim;
    vrm.lookAt.autoUpdate = true;
  };
  return {
    has: expressions.has,
    targets: null,
    set: expressions.set,
    look,
    async show() {
      vrm.update(0);
      vrm.scene.updateMatrixWorld(true);
      renderer.render(scene, camera);
      return readColours(renderer.domElement, size, positions);
    },
  };
}

// Babylon.js: a glTF viewer with no VRM; morph targets set by their names.
async function openBabylon(job) {
  const BABYLON = window.BABYLON;
  const size = job.size;
  const canvas = document.createElement('canvas');
  canvas.width = size;
  canvas.height = size;
  canvas.style.width = size + 'px';
  canvas.style.height = size + 'px';
  document.body.appendChild(canvas);
  const engine = new BABYLON.Engine(canvas, false, { preserveDrawingBuffer: true, antialias: false });
  const scene = new BABYLON.Scene(engine);
  scene.clearColor = new BABYLON.Color4(0.5, 0.5, 0.5, 1);
  const result = await BABYLON.ImportMeshAsync(job.url, scene, { pluginExtension: '.glb' });
  const root = result.meshes[0];
  root.computeWorldMatrix(true);
  const world = (p) => BABYLON.Vector3.TransformCoordinates(new BABYLON.Vector3(...p), root.getWorldMatrix());
  const { eye, target } = viewer(job.format);
  const camera = new BABYLON.FreeCamera('viewer', world(eye), scene);
  camera.setTarget(world(target));
  camera.fov = 50 * Math.PI / 180;
  camera.minZ = 0.1;
  camera.maxZ = 100;
  scene.activeCamera = camera;
  const managers = scene.meshes.filter((mesh) => mesh.morphTargetManager);
  const targets = {};
  for (const mesh of managers) {
    const manager = mesh.morphTargetManager;
    targets[mesh.name] = Array.from({ length: manager.numTargets }, (_, i) => manager.getTarget(i).name);
  }
  const each = (name, act) => {
    let found = false;
    for (const mesh of managers)
      for (let i = 0; i < mesh.morphTargetManager.numTargets; ++i) {
        const morph = mesh.morphTargetManager.getTarget(i);
        if (morph.name === name) {
          found = true;
          act(morph);
        }
      }
    return found;
  };
  await scene.whenReadyAsync();
  return {
    has: (name) => each(name, () => {}),
    targets,
    set: (name, weight) => each(name, (morph) => { morph.influence = weight; }),
    async show() {
      // A changed set of active targets may need its shaders built again: wait for them.
      await scene.whenReadyAsync();
      camera.computeWorldMatrix(true);
      scene.render();
      const transform = scene.getTransformMatrix();
      const viewport = camera.viewport.toGlobal(size, size);
      const positions = job.points.map((point) => {
        const p = BABYLON.Vector3.Project(world(filePoint(job.format, point)), BABYLON.Matrix.Identity(), transform, viewport);
        return [p.x, p.y];
      });
      return readColours(canvas, size, positions);
    },
  };
}

export async function run(job) {
  const client = job.client === 'babylon' ? await openBabylon(job) : await openThree(job);
  const known = {};
  for (const name of job.names) known[name] = client.has(name);
  for (const name of job.names) if (known[name]) client.set(name, 0);
  const neutral = await client.show();
  const expressions = {};
  for (const name of job.names) {
    if (!known[name]) continue;
    client.set(name, 1);
    const on = await client.show();
    client.set(name, 0);
    const off = await client.show();
    expressions[name] = { on, off };
  }
  const gazes = {};
  for (const gaze of job.gazes ?? []) {
    if (!client.look) throw new Error(job.client + ' has no look-at here');
    client.look(gaze.toward);
    const on = await client.show();
    client.look(null);
    const off = await client.show();
    gazes[gaze.name] = { on, off };
  }
  const together = [];
  for (const names of job.together ?? []) {
    for (const name of names) client.set(name, 1);
    together.push(await client.show());
    for (const name of names) client.set(name, 0);
  }
  return { known, targets: client.targets, neutral, expressions, gazes, together };
}
