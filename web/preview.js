// The live preview: the avatar file the library made, loaded by three.js with the VRM loader
// (as VRM apps load it), seen from the front at first; drag to turn it, wheel to come closer. On
// a touch screen a one-finger swipe scrolls the page as anywhere else: two fingers turn and
// bring it closer, and a press held still turns the avatar as the finger then moves. A line
// marks the eyes' height; with an eyes-closed picture the avatar blinks every 4 s, and with
// pictures of the eyes looking aside it looks at the mouse (the look-left picture while the mouse
// is at its left: from the front, the screen's right). The page loads this module (and three.js
// with it) once it is usable.
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { VRMLoaderPlugin, VRMUtils } from '@pixiv/three-vrm';

export class TPreview {
  constructor(canvas) {
    this.renderer = new THREE.WebGLRenderer({ canvas, antialias: true, preserveDrawingBuffer: true });
    this.renderer.setPixelRatio(Math.min(window.devicePixelRatio, 2));
    this.scene = new THREE.Scene();
    this.scene.background = new THREE.Color(0x808080);
    this.scene.add(new THREE.AmbientLight(0xffffff, 1.0));
    const light = new THREE.DirectionalLight(0xffffff, 1.5);
    light.position.set(0, 2, 3);
    this.scene.add(light);
    // In front of the avatar, the whole 2 m panel in view.
    this.camera = new THREE.PerspectiveCamera(40, 1, 0.05, 50);
    this.camera.position.set(0, 1, 3.2);
    this.controls = new OrbitControls(this.camera, canvas);
    this.controls.target.set(0, 1, 0);
    this.controls.update();
    this.controls.addEventListener('change', () => this.draw());
    this.controls.touches = { ONE: null, TWO: THREE.TOUCH.DOLLY_ROTATE };
    canvas.style.touchAction = 'pan-y';  // the controls ask for none
    this.turn = 0;  // the avatar's own turn, by a long press
    this.holdToTurn(canvas);
    this.eyes = new THREE.Line(new THREE.BufferGeometry().setFromPoints(
      [new THREE.Vector3(-1.1, 0, 0.01), new THREE.Vector3(1.1, 0, 0.01)]),
    new THREE.LineBasicMaterial({ color: 0xee2222 }));
    this.scene.add(this.eyes);
    this.loader = new GLTFLoader();
    this.loader.register((parser) => new VRMLoaderPlugin(parser));
    this.vrm = null;
    this.held = new Map();  // expression -> weight, kept across avatars
    this.periodic = ['blink'];
    this.gazes = [];  // the glances the page has slots for
    this.gaze = null;  // the one shown now
    canvas.addEventListener('pointermove', (event) => {
      if (event.pointerType !== 'touch') this.lookAt(event.clientX, event.clientY);
    });
    canvas.addEventListener('pointerleave', () => this.showGaze(null));
    new ResizeObserver(() => this.resize()).observe(canvas);
    this.resize();
    this.animate();
  }

  // A touch held still for a moment turns the avatar as it then moves sideways; the page does
  // not scroll meanwhile.
  holdToTurn(canvas) {
    let timer = 0, start = null, turning = false;
    const stop = () => { clearTimeout(timer); start = null; turning = false; };
    canvas.addEventListener('pointerdown', (event) => {
      if (event.pointerType !== 'touch' || !event.isPrimary) return;
      start = { x: event.clientX, y: event.clientY, turn: this.turn };
      timer = setTimeout(() => { turning = true; }, 450);
    });
    canvas.addEventListener('pointermove', (event) => {
      if (!start || event.pointerType !== 'touch') return;
      const dx = event.clientX - start.x;
      if (!turning) {
        if (Math.hypot(dx, event.clientY - start.y) > 8) stop();
        return;
      }
      this.turn = start.turn + dx / Math.max(canvas.clientWidth, 1) * 2 * Math.PI;
      this.applyTurn();
    });
    for (const name of ['pointerup', 'pointercancel', 'pointerleave']) canvas.addEventListener(name, stop);
    canvas.addEventListener('touchmove', (event) => { if (turning) event.preventDefault(); }, { passive: false });
  }

  applyTurn() {
    if (this.vrm) this.vrm.scene.rotation.y = this.facing + this.turn;
    this.draw();
  }

  resize() {
    const canvas = this.renderer.domElement;
    const width = canvas.clientWidth || canvas.width, height = canvas.clientHeight || canvas.height;
    this.renderer.setSize(width, height, false);
    this.camera.aspect = width / height;
    this.camera.updateProjectionMatrix();
    this.draw();
  }

  // Shows the avatar in `bytes` (a .vrm file) in place of the one shown.
  async show(bytes) {
    const gltf = await this.loader.parseAsync(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength), '');
    const vrm = gltf.userData.vrm;
    if (!vrm) return;
    VRMUtils.rotateVRM0(vrm);
    this.facing = vrm.scene.rotation.y;
    vrm.scene.rotation.y = this.facing + this.turn;
    if (this.vrm) {
      this.scene.remove(this.vrm.scene);
      VRMUtils.deepDispose(this.vrm.scene);
    }
    this.vrm = vrm;
    this.scene.add(vrm.scene);
    for (const [expression, weight] of this.held) this.vrm.expressionManager?.setValue(expression, weight);
    if (this.gaze) this.vrm.expressionManager?.setValue(this.gaze, 1);
    this.draw();
  }

  setEyeHeight(metres) {
    this.eyes.position.y = metres;
    this.draw();
  }

  // Shows an expression (VRM 1.0's name) while `on`, as a held button does.
  setHeld(expression, on) {
    this.held.set(expression, on ? 1 : 0);
    this.vrm?.expressionManager?.setValue(expression, on ? 1 : 0);
    this.draw();
  }

  // The expressions the preview shows on its own, every 4 s.
  setPeriodic(expressions) {
    this.periodic = expressions;
  }

  // The glances (lookLeft, lookRight, lookUp, lookDown) that follow the mouse.
  setGazes(expressions) {
    this.gazes = expressions;
  }

  // The glance toward the point of the page at (x, y), as the avatar's look-at would turn to it:
  // along its own left and up from its eyes, whichever is farther, once the point is a little
  // away from them; null within.
  gazeToward(x, y) {
    if (!this.vrm) return null;
    const canvas = this.renderer.domElement;
    const box = canvas.getBoundingClientRect();
    // The eyes stand on the axis the avatar turns about, at the line's height.
    this.camera.updateMatrixWorld();
    const seen = new THREE.Vector3(0, this.eyes.position.y, 0).project(this.camera);
    const dx = x - (box.left + (seen.x + 1) / 2 * box.width), dy = y - (box.top + (1 - seen.y) / 2 * box.height);
    if (Math.hypot(dx, dy) <= 0.08 * Math.min(box.width, box.height)) return null;
    // The screen's offset carried into the scene along the camera's right and up.
    const right = new THREE.Vector3().setFromMatrixColumn(this.camera.matrixWorld, 0);
    const up = new THREE.Vector3().setFromMatrixColumn(this.camera.matrixWorld, 1);
    const away = right.multiplyScalar(dx).add(up.multiplyScalar(-dy));
    // The avatar's own left: +X of a VRM 1.0 model, -X of a VRM 0.x one, turned as it stands.
    const left = new THREE.Vector3(this.vrm.meta?.metaVersion === '0' ? -1 : 1, 0, 0).applyQuaternion(this.vrm.scene.quaternion);
    const sideways = away.dot(left), upward = away.y;
    if (Math.abs(sideways) >= Math.abs(upward)) return sideways > 0 ? 'lookLeft' : 'lookRight';
    return upward > 0 ? 'lookUp' : 'lookDown';
  }

  lookAt(x, y) {
    const toward = this.gazeToward(x, y);
    this.showGaze(toward && this.gazes.includes(toward) && this.vrm?.expressionManager?.getExpression(toward) ? toward : null);
  }

  // Shows one glance (or none) in place of the one shown.
  showGaze(expression) {
    if (expression === this.gaze) return;
    const manager = this.vrm?.expressionManager;
    if (this.gaze) manager?.setValue(this.gaze, 0);
    this.gaze = expression;
    if (expression) manager?.setValue(expression, 1);
    this.draw();
  }

  // The expressions shown now with a weight above 0 (the page's test asks).
  shown() {
    const manager = this.vrm?.expressionManager;
    return manager ? manager.expressions.map((e) => e.expressionName).filter((name) => manager.getValue(name) > 0) : [];
  }

  animate() {
    requestAnimationFrame(() => this.animate());
    const manager = this.vrm?.expressionManager;
    if (!manager) return;
    // Shown for 150 ms every 4 s (the eyes closed), as the desktop preview does.
    const time = (performance.now() / 1000) % 4;
    const shown = time > 3.85 ? 1 : 0;
    for (const expression of this.periodic) {
      if (!manager.getExpression(expression) || manager.getValue(expression) === shown) continue;
      manager.setValue(expression, shown);
      this.draw();
    }
  }

  // What the preview shows from the front at (x, y) in metres on the panel's plane, [r, g, b]
  // (the page's test reads it).
  frontColourAt(x, y) {
    const camera = this.camera.clone();
    camera.position.set(0, 1, 3.2);
    camera.lookAt(0, 1, 0);
    camera.updateMatrixWorld();
    this.vrm?.update(0);
    this.renderer.render(this.scene, camera);
    const gl = this.renderer.getContext();
    const size = this.renderer.getDrawingBufferSize(new THREE.Vector2());
    const point = new THREE.Vector3(x, y, 0).project(camera);
    const pixel = new Uint8Array(4);
    gl.readPixels(Math.round((point.x + 1) / 2 * size.x), Math.round((point.y + 1) / 2 * size.y),
      1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    this.draw();
    return [pixel[0], pixel[1], pixel[2]];
  }

  // The centres of the front panel's quarters: {topLeft: [r, g, b], ...}.
  frontQuadrants() {
    return { topLeft: this.frontColourAt(-0.5, 1.5), topRight: this.frontColourAt(0.5, 1.5),
      bottomLeft: this.frontColourAt(-0.5, 0.5), bottomRight: this.frontColourAt(0.5, 0.5) };
  }

  // The expressions the avatar shown has (the page's test asks).
  expressions() {
    return this.vrm?.expressionManager?.expressions.map((expression) => expression.expressionName) ?? [];
  }

  draw() {
    this.vrm?.update(0);
    this.renderer.render(this.scene, this.camera);
  }
}
