// The page: the pictures, the eye height, the options and the avatar's details, a live preview,
// and the export, which two workers run with Slabling's library. Every file the user gives is
// read here once and handed over to a worker, which keeps it decoded; nothing is sent anywhere
// and nothing of it is stored. The page is usable (pictures can be given) before its library and
// its preview have loaded; the preview's code (three.js) loads after.
import { language, t, errorText, render, useCatalogue, languageChoices, chooseLanguageSetting } from './i18n.js';

const kMax = 512;  // the slider's positions, as in the desktop window
const $ = (selector) => document.querySelector(selector);
const coarse = window.matchMedia('(pointer: coarse)');
// When the page became usable, got its library, and its preview's code (ms since navigation;
// the benchmark reports them).
const times = { usable: 0, ready: 0, preview: 0 };
window.slablingTimes = times;

// ---------------------------------------------------------------------------------------------
// The workers, each restarted when the library stops.

class TLibrary {
  // `later`: the worker starts when start() is called (calls made before wait for it).
  constructor(onRestart, { later = false } = {}) {
    this.onRestart = onRestart;
    this.loaded = false;  // whether the library ever answered: a browser that cannot run it is not retried
    this.next = 1;
    this.waiting = new Map();
    this.worker = null;
    this.queued = [];
    if (!later) this.start();
  }
  start() {
    if (this.worker) return;
    this.worker = new Worker('worker.js');
    this.worker.onmessage = ({ data }) => {
      const call = this.waiting.get(data.id);
      if (!call) return;
      if (data.progress) { call.progress?.(data.progress); return; }
      this.waiting.delete(data.id);
      if (!data.fatal) this.loaded = true;
      if (data.fatal) {
        call.resolve({ error: { kind: 'OutOfMemory', message: data.message, wording: state.outOfMemory } });
        this.restart();
      } else {
        call.resolve(data.result);
      }
    };
    this.worker.onerror = () => this.restart();
    for (const [message, transfer] of this.queued.splice(0)) this.worker.postMessage(message, transfer);
  }
  // Answers every call still waiting with an error, and starts a new worker if the library
  // ever ran in this browser.
  restart() {
    this.worker.terminate();
    this.worker = null;
    for (const call of this.waiting.values()) call.resolve({ error: { kind: 'General', message: '' } });
    this.waiting.clear();
    if (!this.loaded) return;
    this.start();
    this.onRestart(this);
  }
  call(op, message = {}, progress = null, transfer = []) {
    const id = this.next++;
    return new Promise((resolve) => {
      this.waiting.set(id, { resolve, progress });
      if (this.worker) this.worker.postMessage({ id, op, ...message }, transfer);
      else this.queued.push([{ id, op, ...message }, transfer]);
    });
  }
}

// ---------------------------------------------------------------------------------------------
// State

const state = {
  // Each side and slot: null or {id, name, width, height, url, file}, the picture kept
  // decoded by its worker under `id`.
  sides: { front: null, back: null },
  slots: [],  // the expression slots: [{name, label, preset, hold}]
  taking: {},  // side -> the count of the file it is taking now (a later file wins)
  thumbnail: null,  // {id, name, width, height, file}
  nextPicture: 1,
  fields: [], limits: null, outOfMemory: null,
  problems: [], misfits: false, thumbnailProblem: false, exporting: false, checking: 0,
  pending: null,  // an export held back by the apps' limits: {bytes, notes}
  motionChosen: false,  // until the motion is chosen, it is the format's default
};

// The first worker holds the front, the expression pictures and the thumbnail and makes the
// files; the second holds the back, so that the two sides are decoded and stored side by side.
// The second starts once the first has its library, which it then finds in the browser's cache.
const library = new TLibrary((worker) => restarted(worker));
const helper = new TLibrary((worker) => restarted(worker), { later: true });
const workerOf = (which) => (which === 'back' ? helper : library);
// How large each worker's memory has grown (the benchmark reports it).
window.slablingMemory = async () => ({
  main: (await library.call('memory')).heapBytes, helper: (await helper.call('memory')).heapBytes });

// ---------------------------------------------------------------------------------------------
// Words, kept in the chosen language: every text made of words is made again when it changes.

const liveTexts = new Map();  // element -> Map(attribute or '' -> make)
function live(element, make, attribute = '') {
  if (!liveTexts.has(element)) liveTexts.set(element, new Map());
  liveTexts.get(element).set(attribute, make);
  const text = make();
  if (attribute) element.setAttribute(attribute, text); else element.textContent = text;
}
function unlive(element, attribute = '') {
  liveTexts.get(element)?.delete(attribute);
  if (attribute) element.removeAttribute(attribute); else element.textContent = '';
}

function applyWords() {
  document.documentElement.lang = language;
  document.title = t('title');
  for (const element of document.querySelectorAll('[data-word]')) element.textContent = t(element.dataset.word);
  for (const element of document.querySelectorAll('[data-label-word]'))
    element.setAttribute('aria-label', t(element.dataset.labelWord));
  for (const hint of document.querySelectorAll('.panel .hint')) {
    const small = hint.parentElement.classList.contains('small');
    hint.textContent = t(`${small ? 'chooseShort' : 'choose'}${coarse.matches ? 'Touch' : ''}`);
  }
  $('#preview-how').textContent = t(coarse.matches ? 'previewHowTouch' : 'previewHowMouse');
  for (const [element, makes] of liveTexts) {
    if (!element.isConnected) { liveTexts.delete(element); continue; }
    for (const [attribute, make] of makes)
      if (attribute) element.setAttribute(attribute, make()); else element.textContent = make();
  }
  const { setting, choices } = languageChoices();
  $('#language').replaceChildren(...choices.map((c) => {
    const option = new Option(c.name, c.code, false, c.code === setting);
    if (c.code) option.lang = c.code;
    return option;
  }));
}

function status(text) {
  liveTexts.delete($('#status'));
  $('#status').textContent = text;
}

// A problem said where its cause is (`where`: a side, a slot, thumbnail, preview, expressions,
// export), or none there. A new one is brought into view.
function setProblem(where, make, reveal = false) {
  const element = document.getElementById(`problem-${where}`);
  if (!element) return;
  if (!make) { unlive(element); return; }
  live(element, make);
  if (reveal) element.scrollIntoView({ block: 'nearest' });
}

// What a side or slot is called.
function sideName(which) {
  if (which === 'front') return t('frontPicture');
  if (which === 'back') return t('backPicture');
  const slot = state.slots.find((s) => s.name === which);
  return slot ? render(slot.label) : which;
}

// ---------------------------------------------------------------------------------------------
// Pictures

// Hands a picture file to `worker` to keep: {id, width, height}, or {error}.
async function holdFile(worker, file, op = 'hold') {
  if (state.limits && file.size > state.limits.fileBytes)
    return { error: { kind: 'PictureFileTooLarge',
      wording: await library.call('word', { kind: 'PictureFileTooLarge', facts: { amount: file.size, limit: state.limits.fileBytes } }) } };
  let bytes;
  try {
    bytes = await file.arrayBuffer();
  } catch {
    return { error: { kind: 'Truncated', wording: await library.call('word', { kind: 'Truncated' }) } };
  }
  const id = state.nextPicture++;
  const result = await worker.call(op, { picture: id, bytes }, null, [bytes]);
  return result.error ? result : { id, width: result.width, height: result.height };
}

// A file for `which` (front, back, or an expression slot's name); the side keeps what it had
// when the file is refused, and says why where the picture would be.
async function takePicture(which, file) {
  if (!file) return;
  const count = (state.taking[which] ?? 0) + 1;
  state.taking[which] = count;
  const worker = workerOf(which);
  const held = await holdFile(worker, file);
  if (state.taking[which] !== count) {  // another file came meanwhile
    if (!held.error) worker.call('drop', { picture: held.id });
    return;
  }
  if (held.error) {
    setProblem(which, () => t('refused', file.name, errorText(held.error)), true);
    return;
  }
  // An expression picture is the front redrawn: one of another size is refused in its slot.
  const front = state.sides.front;
  if (which !== 'front' && which !== 'back' && front &&
      (held.width !== front.width || held.height !== front.height)) {
    worker.call('drop', { picture: held.id });
    const facts = { width: held.width, height: held.height, field: which, value: `${front.width} x ${front.height}` };
    const wording = await library.call('word', { kind: 'PictureSizeMismatch', facts });
    setProblem(which, () => t('refused', file.name, render(wording)), true);
    return;
  }
  setProblem(which, null);
  setSide(which, { ...held, name: file.name, file, url: URL.createObjectURL(file) });
}

function setSide(which, picture) {
  const old = state.sides[which];
  if (old) {
    URL.revokeObjectURL(old.url);
    workerOf(which).call('drop', { picture: old.id });
  }
  state.sides[which] = picture;
  const box = $(`#side-${which}`);
  const image = box.querySelector('img');
  image.hidden = !picture;
  if (picture) image.src = picture.url; else image.removeAttribute('src');
  box.querySelector('.hint').hidden = Boolean(picture);
  box.querySelector('.file-name').textContent = picture ? `${picture.name} (${picture.width} x ${picture.height})` : '';
  if (!picture) setProblem(which, null);
  checkMisfits();
  changed();
}

// The expression pictures held that the front picture does not fit, said in their strip while
// they do.
let misfitCount = 0;
async function checkMisfits() {
  const count = ++misfitCount;
  const front = state.sides.front;
  const misfits = front ? state.slots.filter((slot) => state.sides[slot.name])
    .map((slot) => ({ name: slot.name, width: state.sides[slot.name].width, height: state.sides[slot.name].height }))
    .filter((m) => m.width !== front.width || m.height !== front.height) : [];
  state.misfits = misfits.length > 0;
  updateButton();
  if (!misfits.length) { setProblem('expressions', null); return; }
  const wording = await library.call('misfit', { width: front.width, height: front.height, misfits });
  if (count === misfitCount) setProblem('expressions', () => render(wording), true);
}

// The side a picture dropped or pasted outside the panels goes to: the first without one.
function freeSide() {
  return !state.sides.front ? 'front' : !state.sides.back ? 'back' : 'front';
}

function wireSide(which) {
  const box = $(`#side-${which}`);
  const panel = box.querySelector('.panel');
  const input = box.querySelector('input[type=file]');
  panel.dataset.side = which;
  const clear = box.querySelector('button.clear');
  live(clear, () => t('clearWhat', sideName(which)), 'aria-label');
  clear.addEventListener('click', () => {
    state.taking[which] = (state.taking[which] ?? 0) + 1;  // a file still being read is dropped
    setSide(which, null);
  });
  input.addEventListener('change', () => { takePicture(which, input.files[0]); input.value = ''; });
  panel.addEventListener('click', () => input.click());
  panel.addEventListener('dragover', (event) => { event.preventDefault(); event.dataTransfer.dropEffect = 'copy'; panel.classList.add('dragging'); });
  panel.addEventListener('dragleave', () => panel.classList.remove('dragging'));
}

// Pictures dropped anywhere on the page, or pasted: on a panel, it takes them; elsewhere the
// first side without a picture does.
function wirePage() {
  const target = (element) => element?.closest?.('.panel[data-side]')?.dataset.side ?? null;
  const isFile = (event) => [...(event.dataTransfer?.types ?? [])].includes('Files');
  document.addEventListener('dragover', (event) => {
    if (!isFile(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('drop', (event) => {
    const file = event.dataTransfer?.files?.[0];
    if (!file) return;
    event.preventDefault();
    for (const panel of document.querySelectorAll('.panel.dragging')) panel.classList.remove('dragging');
    takePicture(target(event.target) ?? freeSide(), file);
  });
  document.addEventListener('paste', (event) => {
    const file = [...(event.clipboardData?.files ?? [])].find((f) => f.type.startsWith('image/'));
    if (!file) return;
    event.preventDefault();
    takePicture(target(document.activeElement) ?? freeSide(), file);
  });
}

// The pictures again for a worker that started anew (they were its memory).
async function restarted(worker) {
  status(t('restarted'));
  setExporting(false);
  for (const [which, picture] of Object.entries(state.sides)) {
    if (!picture || workerOf(which) !== worker) continue;
    await worker.call('hold', { picture: picture.id, bytes: await picture.file.arrayBuffer() });
  }
  if (state.thumbnail && worker === library)
    await library.call('holdThumbnail', { picture: state.thumbnail.id, bytes: await state.thumbnail.file.arrayBuffer() });
  changed();
}

// ---------------------------------------------------------------------------------------------
// Eye height: the slider's value is the height in steps of 2 m / 512 (the top is 2 m).

const slider = $('#eye-slider');
function position() { return kMax - Number(slider.value); }
function eyeMetres() { return Number(slider.value) / kMax * 2; }
function showEyes() {
  const text = `${eyeMetres().toFixed(2)} m`;
  $('#eye-metres').textContent = text;
  slider.setAttribute('aria-valuetext', text);
  for (const guide of document.querySelectorAll('.guide')) guide.style.top = `${(1 - eyeMetres() / 2) * 100}%`;
  preview?.setEyeHeight(eyeMetres());
  describePreview();
}

// ---------------------------------------------------------------------------------------------
// Options and details

function metaValues() {
  const meta = {};
  for (const field of state.fields) {
    const control = document.getElementById(`meta-${field.key}`);
    if (control.value !== '') meta[field.key] = control.value;
  }
  return meta;
}

function options() {
  const result = {
    format: Number($('#format').value),
    fit: $('#fit').value,
    max: kMax,
    position: position(),
    meta: metaValues(),
  };
  if ($('#texture-size').value !== '') result.maxTextureSize = Number($('#texture-size').value);
  if ($('#mirror').checked) result.back = 'mirror';
  // The motion the user chose (until then the format's own, which the list shows); swaying
  // panels follow the body.
  if (state.motionChosen) result.motion = $('#motion').value;
  if ($('#sway').checked) result.sway = true;
  const thumbnail = $('#thumbnail').value;
  if (thumbnail === 'picture') { if (state.thumbnail) result.thumbnail = state.thumbnail.id; }
  else if (thumbnail) result.thumbnail = thumbnail;
  const expressions = {};
  for (const slot of state.slots)
    if (state.sides[slot.name]) expressions[slot.name] = state.sides[slot.name].id;
  if (Object.keys(expressions).length) result.expressions = expressions;
  return result;
}

// The options for the second worker, which holds no thumbnail picture: a side is stored the same
// with none (only an automatic thumbnail is made with a side).
function backOptions(settings) {
  return typeof settings.thumbnail === 'number' ? { ...settings, thumbnail: 'none' } : settings;
}

function buildDetails() {
  const box = $('#meta-fields');
  box.replaceChildren();
  for (const field of state.fields) {
    const name = document.createElement('label');
    name.htmlFor = `meta-${field.key}`;
    live(name, () => render(field.label));
    let control;
    if (field.kind === 'text') {
      control = document.createElement('input');
      control.type = 'text';
      control.maxLength = 4096;
    } else {
      control = document.createElement('select');
      const unchanged = new Option('', '');
      live(unchanged, () => t('notDefault'));
      control.append(unchanged);
      for (const choice of field.choices) {
        const option = new Option('', choice.name);
        live(option, () => render(choice.label));
        control.append(option);
      }
    }
    control.id = `meta-${field.key}`;
    control.setAttribute('aria-describedby', `problem-${field.key}`);
    control.addEventListener('input', () => { checkDetails(); changed(); });
    const problem = document.createElement('p');
    problem.className = 'problem';
    problem.id = `problem-${field.key}`;
    problem.setAttribute('role', 'alert');
    box.append(name, control, problem);
  }
}

async function checkDetails() {
  const meta = metaValues();
  const format = Number($('#format').value);
  state.checking++;
  updateButton();
  const result = await library.call('problems', { meta, format });
  state.checking--;
  const problems = result.problems ?? [];
  for (const field of state.fields) setProblem(field.key, null);
  for (const problem of problems) setProblem(problem.field, () => render(problem.wording));
  // VRM 0.x writes a non-commercial licence beside allowed commercial use, with a warning.
  if (result.licenceWarning) setProblem('commercialUssageName', () => render(result.licenceWarning));
  state.problems = problems;
  updateButton();
}

// The thumbnail picture chosen, refused when the format cannot take it (VRM 1.0 takes only
// a square one).
async function takeThumbnail(file) {
  const held = await holdFile(library, file, 'holdThumbnail');
  const keep = () => { if (!state.thumbnail) $('#thumbnail').value = ''; };
  if (held.error) {
    setProblem('thumbnail', () => t('refused', file.name, errorText(held.error)), true);
    keep();
    return;
  }
  if (Number($('#format').value) === 1 && held.width !== held.height) {
    library.call('drop', { picture: held.id });
    const wording = await library.call('word', { kind: 'ThumbnailNotSquare', facts: { width: held.width, height: held.height } });
    setProblem('thumbnail', () => t('refused', file.name, render(wording)), true);
    keep();
    return;
  }
  if (state.thumbnail) library.call('drop', { picture: state.thumbnail.id });
  state.thumbnail = { ...held, name: file.name, file };
  live($('#thumbnail option[value=picture]'), () => `${t('thumbPicture')} ${file.name}`);
  checkThumbnail();
  changed();
}

// A thumbnail picture held that the format chosen now cannot take is said at its control.
async function checkThumbnail() {
  const picture = state.thumbnail;
  const refused = picture && $('#thumbnail').value === 'picture' && Number($('#format').value) === 1 &&
    picture.width !== picture.height;
  state.thumbnailProblem = Boolean(refused);
  updateButton();
  if (!refused) { setProblem('thumbnail', null); return; }
  const wording = await library.call('word', { kind: 'ThumbnailNotSquare', facts: { width: picture.width, height: picture.height } });
  setProblem('thumbnail', () => t('refused', picture.name, render(wording)));
}

function updateButton() {
  $('#export').disabled = state.exporting || state.checking > 0 || !state.fields.length ||
    state.problems.length > 0 || !state.sides.front || state.misfits || state.thumbnailProblem;
}

// ---------------------------------------------------------------------------------------------
// Preview: the avatar as the export makes it, with small textures, redrawn when a picture or an
// option changes. Its code loads once the page is usable.

let preview = null;
let previewLoaded = null;
function loadPreview() {
  previewLoaded = import('./preview.js').then(({ TPreview }) => {
    preview = new TPreview($('#preview'));
    window.slablingPreview = preview;
    times.preview = performance.now();
    preview.setEyeHeight(eyeMetres());
    return preview;
  });
  return previewLoaded;
}

function describePreview() {
  const front = state.sides.front, back = state.sides.back;
  live($('#preview'), () => t('previewAlt', front ? front.name : t('previewNone'),
    back ? back.name : $('#mirror').checked && front ? t('previewMirrored') : t('previewNone'),
    `${eyeMetres().toFixed(2)} m`), 'aria-label');
}

// Every change counts; a preview made for an earlier count is dropped, whenever it arrives.
let changes = 0;
let previewTimer = 0;
function changed() {
  $('#pictures').classList.toggle('contain', $('#fit').value === 'contain');
  for (const slot of state.slots) {
    const button = document.getElementById(`preview-${slot.name}`);
    if (button) button.hidden = !state.sides[slot.name];
  }
  forgetExport();
  describePreview();
  updateButton();
  ++changes;
  clearTimeout(previewTimer);
  // "true" once the preview shows what the page holds now (the page's test waits for it).
  document.body.dataset.previewCurrent = 'false';
  previewTimer = setTimeout(refreshPreview, 150);
}

async function refreshPreview() {
  const made = changes;
  const shown = await previewLoaded;
  if (made !== changes) return;
  const settings = options();
  settings.maxTextureSize = 512;
  if (typeof settings.thumbnail !== 'string') settings.thumbnail = 'none';  // not shown
  const front = state.sides.front, back = state.sides.back;
  // Each side stored in its own worker at once; kept there while the options store it the same.
  const [storedFront, storedBack] = await Promise.all([
    front ? library.call('store', { picture: front.id, options: settings, keep: true, quiet: true }) : null,
    back ? helper.call('store', { picture: back.id, options: backOptions(settings), keep: true }) : null]);
  if (made !== changes) return;
  let result = storedFront?.error ? storedFront : storedBack?.error ? storedBack : null;
  result ??= await library.call('export', { front: front?.id ?? null, back: back?.id ?? null, options: settings,
    stored: { front: front ? 'kept' : null, back: storedBack } });
  if (made !== changes) return;
  if (result.error) {
    setProblem('preview', () => t('previewFailed', errorText(result.error)));
  } else {
    setProblem('preview', null);
    await shown.show(result.bytes);
    shown.setEyeHeight(eyeMetres());
  }
  if (made === changes) document.body.dataset.previewCurrent = 'true';
}

// ---------------------------------------------------------------------------------------------
// Export

function fileName() {
  const title = (metaValues().title ?? '').replace(/[\\/:*?"<>|\u0000-\u001f\u007f]/g, '').trim();
  return `${title || 'panel'}.vrm`;
}

function setExporting(on) {
  state.exporting = on;
  $('#progress').hidden = !on;
  live($('#export'), () => t(on ? 'exporting' : 'export'));
  updateButton();
}

// The export's progress: each step's share is the pixels it works on, counted once the step is
// done, so that the bar follows the work and never goes back.
class TProgress {
  constructor(shares) {
    this.total = Object.values(shares).reduce((a, b) => a + b, 0) || 1;
    this.shares = shares;
    this.done = 0;
    this.running = 0;  // the share of the step the export is on
    this.show(0);
  }
  show(step) {
    $('#progress').value = Math.min(1, this.done / this.total);
    if (step) status(t(`step_${step}`));
  }
  finished(share, step = null) { this.done += share; this.show(step); }
  // The export in the first worker says each step as it starts; the one before it is done then.
  heard({ step }) {
    this.done += this.running;
    this.running = step === 'expression' ? this.shares.expressionEach : step === 'write' ? this.shares.write : 0;
    this.show(step);
  }
}

function forgetExport() {
  state.pending = null;
  $('#limits').hidden = true;
  $('#notes').replaceChildren();
  if (!state.exporting) setProblem('export', null);
}

async function exportAvatar() {
  forgetExport();
  setExporting(true);
  const settings = options();
  const front = state.sides.front, back = state.sides.back;
  const pixels = (picture) => (picture ? picture.width * picture.height : 0);
  const expressions = state.slots.filter((slot) => state.sides[slot.name]);
  const sides = pixels(front) + pixels(back);
  const progress = new TProgress({ front: pixels(front), back: pixels(back),
    expressions: expressions.length * pixels(front), expressionEach: pixels(front),
    write: Math.max(1, sides / 4) });
  progress.show('store');
  const started = performance.now();
  const made = changes;
  // The two sides stored side by side, each in the worker that holds it; the front stays in
  // the worker that exports, so its texture never leaves it.
  const [storedFront, storedBack] = await Promise.all([
    front ? library.call('store', { picture: front.id, options: settings, quiet: true }).then((r) => { progress.finished(pixels(front)); return r; }) : null,
    back ? helper.call('store', { picture: back.id, options: backOptions(settings) }).then((r) => { progress.finished(pixels(back)); return r; }) : null]);
  let result = storedFront?.error ? storedFront : storedBack?.error ? storedBack : null;
  if (!result) {
    const textures = [storedFront, storedBack].filter((s) => s?.texture).map((s) => s.texture.buffer);
    result = await library.call('export', { front: front?.id ?? null, back: back?.id ?? null, options: settings,
      stored: { front: front ? 'kept' : null, back: storedBack } }, (heard) => progress.heard(heard), textures);
  }
  progress.finished(progress.running, 'done');
  setExporting(false);
  if (made !== changes) { status(''); return; }  // the pictures or options changed meanwhile
  if (!result || result.error) {
    status('');
    const error = result?.error ?? { kind: 'General' };
    setProblem('export', () => t('exportFailed', errorText(error)), true);
    return;
  }
  window.slablingLastExport = { milliseconds: performance.now() - started, bytes: result.bytes.length };
  const limits = result.warnings.filter((w) => w.limit);
  const notes = result.warnings.filter((w) => !w.limit);
  if (limits.length) {
    // The apps' limits come before the download, with the choice that brings the file under them.
    state.pending = { bytes: result.bytes, notes };
    status('');
    $('#limit-list').replaceChildren(...limits.map((warning) => {
      const item = document.createElement('li');
      live(item, () => render(warning.wording));
      return item;
    }));
    const choice = $('#limit-texture-size');
    choice.replaceChildren(...[...$('#texture-size').options].map((o) => new Option(o.textContent, o.value, false, o.selected)));
    $('#limits').hidden = false;
    $('#limits').scrollIntoView({ block: 'nearest' });
    return;
  }
  save(result.bytes, notes);
}

// Downloads the file, and says beside the button what it should be known for.
function save(bytes, notes) {
  $('#limits').hidden = true;
  state.pending = null;
  $('#notes').replaceChildren(...notes.map((warning) => {
    const item = document.createElement('li');
    item.className = 'warning';
    live(item, () => render(warning.wording));
    return item;
  }));
  const blob = new Blob([bytes], { type: 'model/gltf-binary' });
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = fileName();
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  const megabytes = `${(bytes.length / 1e6).toFixed(1)} MB`, name = link.download;
  live($('#status'), () => t('saved', name, megabytes));
}

// ---------------------------------------------------------------------------------------------
// Start

// The slots always shown; the others fold out below them.
const kShownSlots = 2;
// The glances, which follow the mouse in the preview rather than a button.
const kGazes = ['lookLeft', 'lookRight', 'lookUp', 'lookDown'];

// The strip of expression slots, one box a slot, as the library's table has them: the first
// ones, then a button that folds the others out as cards.
function buildExpressionSlots() {
  const strip = $('#expression-slots');
  const more = $('#more-slots');
  strip.replaceChildren();
  more.replaceChildren();
  state.slots.forEach((slot, index) => {
    const box = document.createElement('div');
    box.className = 'expression';
    box.id = `side-${slot.name}`;
    box.innerHTML = `<span class="slot-label"></span>
      <button type="button" class="panel small"><img alt="" hidden><span class="hint"></span></button>
      <input type="file" accept="image/png,image/jpeg,image/webp,.png,.jpg,.jpeg,.webp" hidden>
      <span class="file-name"></span>
      <button type="button" class="clear" data-word="clear"></button>
      <p class="problem" role="alert"></p>`;
    live(box.querySelector('.slot-label'), () => render(slot.label));
    box.querySelector('input').id = `${slot.name}-file`;
    box.querySelector('.file-name').id = `${slot.name}-name`;
    box.querySelector('.problem').id = `problem-${slot.name}`;
    box.querySelector('.slot-label').id = `${slot.name}-label`;
    box.querySelector('.hint').id = `${slot.name}-hint`;
    // Named by the slot and what to do, as the panel reads.
    box.querySelector('.panel').setAttribute('aria-labelledby', `${slot.name}-label ${slot.name}-hint`);
    box.querySelector('.panel').setAttribute('aria-describedby', `${slot.name}-name problem-${slot.name}`);
    box.querySelector('button.clear').dataset.for = slot.name;
    (index < kShownSlots ? strip : more).append(box);
    state.sides[slot.name] = null;
    wireSide(slot.name);
  });
  const toggle = $('#more-expressions');
  const others = state.slots.length - kShownSlots;
  toggle.hidden = others <= 0;
  live(toggle, () => t(toggle.getAttribute('aria-expanded') === 'true' ? 'fewerExpressions' : 'moreExpressions', others));
  toggle.onclick = () => showMoreSlots(toggle.getAttribute('aria-expanded') !== 'true');
  // The preview shows a slot while its button is pressed (it toggles), now and then, or as the
  // mouse moves (a glance).
  const holds = $('#preview-holds');
  holds.replaceChildren();
  for (const slot of state.slots.filter((s) => s.hold && !kGazes.includes(s.preset))) {
    const button = document.createElement('button');
    button.type = 'button';
    button.id = `preview-${slot.name}`;
    button.hidden = true;
    button.setAttribute('aria-pressed', 'false');
    live(button, () => render(slot.hold));
    button.addEventListener('click', () => {
      const on = button.getAttribute('aria-pressed') !== 'true';
      button.setAttribute('aria-pressed', String(on));
      preview?.setHeld(slot.preset, on);
    });
    holds.append(button);
  }
  const periodic = state.slots.filter((s) => !s.hold && !kGazes.includes(s.preset)).map((s) => s.preset);
  const gazes = state.slots.filter((s) => kGazes.includes(s.preset)).map((s) => s.preset);
  previewLoaded.then((shown) => { shown.setPeriodic(periodic); shown.setGazes(gazes); });
}

// Folds the other slots out (or away again).
function showMoreSlots(on) {
  const toggle = $('#more-expressions');
  toggle.setAttribute('aria-expanded', String(on));
  $('#more-slots').hidden = !on;
  applyWords();
}

// The motion shown is the format's default until the user chooses one; panels that stand still
// do not sway, and swaying ones follow the body.
function showMotion() {
  if (!state.motionChosen) $('#motion').value = Number($('#format').value) === 1 || $('#sway').checked ? 'follow' : 'still';
}

// Everything a user can do before the library answers: the pictures, the slider, the options.
function startUsable() {
  applyWords();
  slider.value = String(kMax - Math.trunc(kMax - kMax * 172 / 200));
  slider.addEventListener('input', showEyes);
  for (const which of ['front', 'back']) wireSide(which);
  wirePage();
  for (const id of ['#fit', '#texture-size', '#mirror']) $(id).addEventListener('change', changed);
  $('#format').addEventListener('change', () => { showMotion(); checkDetails(); checkThumbnail(); changed(); });
  $('#motion').addEventListener('change', () => {
    state.motionChosen = true;
    if ($('#motion').value === 'still') $('#sway').checked = false;
    changed();
  });
  $('#sway').addEventListener('change', () => {
    if ($('#sway').checked && $('#motion').value === 'still') {
      $('#motion').value = 'follow';
    }
    showMotion();
    changed();
  });
  showMotion();
  $('#thumbnail').addEventListener('change', () => {
    if ($('#thumbnail').value === 'picture') $('#thumbnail-file').click();
    checkThumbnail();
    changed();
  });
  // No picture chosen: the thumbnail goes back to the format's default.
  $('#thumbnail-file').addEventListener('cancel', () => { if (!state.thumbnail) $('#thumbnail').value = ''; });
  $('#thumbnail-file').addEventListener('change', () => {
    const file = $('#thumbnail-file').files[0];
    $('#thumbnail-file').value = '';
    if (file) takeThumbnail(file);
  });
  $('#export').addEventListener('click', exportAvatar);
  $('#save-anyway').addEventListener('click', () => { if (state.pending) save(state.pending.bytes, state.pending.notes); });
  $('#limit-texture-size').addEventListener('change', () => {
    $('#texture-size').value = $('#limit-texture-size').value;
    changed();
    exportAvatar();
  });
  $('#language').addEventListener('change', () => { chooseLanguageSetting($('#language').value); applyWords(); });
  coarse.addEventListener('change', applyWords);
  showEyes();
  setExporting(false);
  document.body.dataset.usable = 'true';
  times.usable = performance.now();
}

async function start() {
  startUsable();
  loadPreview();
  const catalogue = fetch('words.json').then((response) => response.json()).catch(() => null);
  status(t('starting'));
  const table = await library.call('fields');
  helper.start();
  useCatalogue(await catalogue);
  if (!table.fields) {
    status('');
    setProblem('export', () => t('noLibrary'), true);
    return;
  }
  state.fields = table.fields;
  state.limits = table.limits;
  state.slots = table.slots;
  state.outOfMemory = table.outOfMemory;
  buildExpressionSlots();
  live($('#version'), () => `Slabling ${t('version', table.version)}`);
  buildDetails();
  applyWords();
  changed();
  status('');
  document.body.dataset.ready = 'true';
  times.ready = performance.now();
  // Once the page has what it needs, the service worker keeps it for visits without a network.
  await previewLoaded;
  if ('serviceWorker' in navigator && window.isSecureContext)
    navigator.serviceWorker.register('sw.js').catch(() => {});
}

start();
