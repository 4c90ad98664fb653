// The page: the pictures, the eye height, the options and the avatar's details, a live preview,
// and the export, which the worker runs with Slabling's library. Every file the user gives is
// read here and handed to the worker; nothing is sent anywhere.
import { language, t, errorText, render, useCatalogue } from './i18n.js';
import { TPreview } from './preview.js';

const kMax = 512;  // the slider's positions, as in the desktop window
const $ = (selector) => document.querySelector(selector);

// ---------------------------------------------------------------------------------------------
// The worker, restarted when the library stops.

class TLibrary {
  constructor(onRestart) {
    this.onRestart = onRestart;
    this.loaded = false;  // whether the library ever answered: a browser that cannot run it is not retried
    this.next = 1;
    this.waiting = new Map();
    this.start();
  }
  start() {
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
  }
  // Answers every call still waiting with an error, and starts a new worker if the library
  // ever ran in this browser.
  restart() {
    this.worker.terminate();
    for (const call of this.waiting.values()) call.resolve({ error: { kind: 'General', message: '' } });
    this.waiting.clear();
    if (!this.loaded) return;
    this.start();
    this.onRestart();
  }
  call(op, message = {}, progress = null, transfer = []) {
    const id = this.next++;
    return new Promise((resolve) => {
      this.waiting.set(id, { resolve, progress });
      this.worker.postMessage({ id, op, ...message }, transfer);
    });
  }
}

// ---------------------------------------------------------------------------------------------
// State

const state = {
  sides: { front: null, back: null },  // and one a slot: {name, bytes, width, height, url}
  slots: [],  // the expression slots: [{name, label}]
  thumbnail: null,  // {name, bytes}
  fields: [], limits: null, outOfMemory: null,
  problems: [], exporting: false, checking: 0,
};

const messages = $('#messages');
function say(text, kind = 'error') {
  const item = document.createElement('li');
  item.className = kind;
  item.textContent = text;
  messages.append(item);
}
function status(text) { $('#status').textContent = text; }

const library = new TLibrary(() => { say(t('restarted')); setExporting(false); });
// A second worker stores the back while the first stores the front: the export's two heaviest
// steps, side by side, as the desktop program runs them on two threads.
const helper = new TLibrary(() => {});
// How large each worker's memory has grown (the benchmark reports it).
window.slablingMemory = async () => ({
  main: (await library.call('memory')).heapBytes, helper: (await helper.call('memory')).heapBytes });

// ---------------------------------------------------------------------------------------------
// Words

function label(key) {
  const field = state.fields.find((f) => f.key === key);
  return field ? render(field.label) : key;
}
function applyWords() {
  document.documentElement.lang = language;
  document.title = t('title');
  for (const element of document.querySelectorAll('[data-word]')) element.textContent = t(element.dataset.word);
}

// ---------------------------------------------------------------------------------------------
// Pictures

// Reads a picture file the user gave and has the library decode it as a side takes it:
// {bytes, width, height}, or null once the refusal is said (naming the file).
async function readPicture(file) {
  const refuse = (error) => { say(t('refused', file.name, errorText(error))); return null; };
  // What the page finds itself is worded by the library as it words its own refusals.
  const found = async (kind, facts = {}) =>
    refuse({ kind, wording: await library.call('word', { kind, facts }) });
  if (state.limits && file.size > state.limits.fileBytes)
    return found('PictureFileTooLarge', { amount: file.size, limit: state.limits.fileBytes });
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch {
    return found('Truncated');
  }
  const result = await library.call('check', { bytes });
  return result.error ? refuse(result.error) : { bytes, width: result.width, height: result.height };
}

// A file for `which` (front, back, or an expression slot's name); the side keeps what it had
// when the file is refused.
async function takePicture(which, file) {
  if (!file) return;
  const picture = await readPicture(file);
  if (!picture) return;
  // An expression picture is the front redrawn: one of another size is refused in its slot.
  const front = state.sides.front;
  if (which !== 'front' && which !== 'back' && front &&
      (picture.width !== front.width || picture.height !== front.height)) {
    const facts = { width: picture.width, height: picture.height, field: which,
      value: `${front.width} x ${front.height}` };
    const wording = await library.call('word', { kind: 'PictureSizeMismatch', facts });
    say(t('refused', file.name, render(wording)));
    return;
  }
  setSide(which, { name: file.name, ...picture });
  if (which === 'front') sayMisfits();
}

// The expression pictures held that the front picture no longer fits, said once it changes.
async function sayMisfits() {
  const front = state.sides.front;
  if (!front) return;
  const misfits = state.slots.filter((slot) => state.sides[slot.name])
    .map((slot) => ({ name: slot.name, width: state.sides[slot.name].width, height: state.sides[slot.name].height }))
    .filter((m) => m.width !== front.width || m.height !== front.height);
  if (misfits.length)
    say(render(await library.call('misfit', { width: front.width, height: front.height, misfits })));
}

function setSide(which, picture) {
  const old = state.sides[which];
  if (old?.url) URL.revokeObjectURL(old.url);
  if (picture) picture.url = URL.createObjectURL(new Blob([picture.bytes]));
  state.sides[which] = picture;
  const box = $(`#side-${which}`);
  const image = box.querySelector('img');
  image.hidden = !picture;
  if (picture) image.src = picture.url; else image.removeAttribute('src');
  box.querySelector('.hint').hidden = Boolean(picture);
  box.querySelector('.file-name').textContent = picture ? `${picture.name} (${picture.width} x ${picture.height})` : '';
  changed();
}

function wireSide(which) {
  const box = $(`#side-${which}`);
  const panel = box.querySelector('.panel');
  const input = box.querySelector('input[type=file]');
  input.addEventListener('change', () => { takePicture(which, input.files[0]); input.value = ''; });
  panel.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') { event.preventDefault(); input.click(); }
  });
  panel.addEventListener('dragover', (event) => { event.preventDefault(); event.dataTransfer.dropEffect = 'copy'; panel.classList.add('dragging'); });
  panel.addEventListener('dragleave', () => panel.classList.remove('dragging'));
  panel.addEventListener('drop', (event) => {
    event.preventDefault();
    panel.classList.remove('dragging');
    takePicture(which, event.dataTransfer.files[0]);
  });
}

// ---------------------------------------------------------------------------------------------
// Eye height: the slider's value is the height in steps of 2 m / 512 (the top is 2 m).

const slider = $('#eye-slider');
function position() { return kMax - Number(slider.value); }
function showEyes() {
  const height = Number(slider.value) / kMax;
  $('#eye-metres').textContent = `${(height * 2).toFixed(2)} m`;
  for (const guide of document.querySelectorAll('.guide')) guide.style.top = `${(1 - height) * 100}%`;
  preview.setEyeHeight(height * 2);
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
  const thumbnail = $('#thumbnail').value;
  if (thumbnail === 'picture') { if (state.thumbnail) result.thumbnail = state.thumbnail.bytes; }
  else if (thumbnail) result.thumbnail = thumbnail;
  const expressions = {};
  for (const slot of state.slots)
    if (state.sides[slot.name]) expressions[slot.name] = state.sides[slot.name].bytes;
  if (Object.keys(expressions).length) result.expressions = expressions;
  return result;
}

function buildDetails() {
  const box = $('#meta-fields');
  box.replaceChildren();
  for (const field of state.fields) {
    const name = document.createElement('label');
    name.htmlFor = `meta-${field.key}`;
    name.textContent = label(field.key);
    let control;
    if (field.kind === 'text') {
      control = document.createElement('input');
      control.type = 'text';
      control.maxLength = 4096;
    } else {
      control = document.createElement('select');
      control.append(new Option(t('notDefault'), ''));
      for (const choice of field.choices) control.append(new Option(render(choice.label), choice.name));
    }
    control.id = `meta-${field.key}`;
    control.addEventListener('input', checkDetails);
    const problem = document.createElement('p');
    problem.className = 'problem';
    problem.id = `problem-${field.key}`;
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
  for (const field of state.fields) document.getElementById(`problem-${field.key}`).textContent = '';
  for (const problem of problems) {
    const line = document.getElementById(`problem-${problem.field}`);
    if (line) line.textContent = render(problem.wording);
  }
  // VRM 0.x writes a non-commercial licence beside allowed commercial use, with a warning.
  if (result.licenceWarning)
    document.getElementById('problem-commercialUssageName').textContent = render(result.licenceWarning);
  state.problems = problems;
  updateButton();
}

function updateButton() {
  $('#export').disabled = state.exporting || state.checking > 0 || !state.fields.length ||
    state.problems.length > 0;
}

// ---------------------------------------------------------------------------------------------
// Preview: the avatar as the export makes it, with small textures, redrawn when a picture or an
// option changes.

const preview = new TPreview($('#preview'));
window.slablingPreview = preview;
// Every change counts; a preview made for an earlier count is dropped, whenever it arrives.
let changes = 0;
let previewTimer = 0;
function changed() {
  $('#pictures').classList.toggle('contain', $('#fit').value === 'contain');
  for (const slot of state.slots) {
    const button = document.getElementById(`preview-${slot.name}`);
    if (button) button.hidden = !state.sides[slot.name];
  }
  ++changes;
  clearTimeout(previewTimer);
  // "true" once the preview shows what the page holds now (the page's test waits for it).
  document.body.dataset.previewCurrent = 'false';
  previewTimer = setTimeout(refreshPreview, 150);
}
async function refreshPreview() {
  const made = changes;
  const settings = options();
  settings.maxTextureSize = 512;
  if (typeof settings.thumbnail !== 'string') settings.thumbnail = 'none';  // not shown
  const result = await library.call('export', {
    front: state.sides.front?.bytes ?? null, back: state.sides.back?.bytes ?? null, options: settings });
  if (made !== changes) return;
  if (result.error) {
    status(t('previewFailed', errorText(result.error)));
  } else {
    status('');
    await preview.show(result.bytes);
    preview.setEyeHeight(Number(slider.value) / kMax * 2);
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
  $('#export').textContent = t(on ? 'exporting' : 'export');
  updateButton();
}

async function exportAvatar() {
  messages.replaceChildren();
  setExporting(true);
  const showProgress = (progress) => {
    $('#progress').value = progress.fraction;
    status(t(`step_${progress.step}`));
  };
  showProgress({ step: 'front', fraction: 0.05 });
  const started = performance.now();
  const settings = options();
  const front = state.sides.front?.bytes ?? null, back = state.sides.back?.bytes ?? null;
  let result = null;
  let stored = null;
  if (front && back) {
    const [storedFront, storedBack] = await Promise.all([
      library.call('store', { bytes: front, options: settings }),
      helper.call('store', { bytes: back, options: settings })]);
    result = storedFront.error ? storedFront : storedBack.error ? storedBack : null;
    stored = { front: storedFront, back: storedBack };
    showProgress({ step: 'back', fraction: 0.7 });
  }
  if (!result) {
    const textures = stored ? [stored.front.texture.buffer, stored.back.texture.buffer] : [];
    result = await library.call('export', { front, back, options: settings, stored }, showProgress, textures);
  }
  setExporting(false);
  if (!result || result.error) {
    status('');
    say(t('exportFailed', errorText(result?.error ?? { kind: 'General' })));
    return;
  }
  for (const warning of result.warnings) say(render(warning.wording), 'warning');
  const blob = new Blob([result.bytes], { type: 'model/gltf-binary' });
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = fileName();
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  const megabytes = (result.bytes.length / 1e6).toFixed(1);
  status(t('saved', link.download, `${megabytes} MB`));
  window.slablingLastExport = { milliseconds: performance.now() - started, bytes: result.bytes.length };
}

// ---------------------------------------------------------------------------------------------
// Start

// The strip of expression slots, one box a slot, as the library's table has them.
function buildExpressionSlots() {
  const strip = $('#expression-slots');
  strip.replaceChildren();
  for (const slot of state.slots) {
    const box = document.createElement('div');
    box.className = 'expression';
    box.id = `side-${slot.name}`;
    box.innerHTML = `<span class="slot-label"></span>
      <label class="panel small" tabindex="0">
        <input type="file" accept="image/png,image/jpeg,image/webp,.png,.jpg,.jpeg,.webp" hidden>
        <img alt="" hidden><span class="hint" data-word="choose"></span></label>
      <span class="file-name"></span>
      <button type="button" class="clear" data-word="clear"></button>`;
    box.querySelector('.slot-label').textContent = render(slot.label);
    box.querySelector('input').id = `${slot.name}-file`;
    box.querySelector('button.clear').dataset.for = slot.name;
    strip.append(box);
    state.sides[slot.name] = null;
  }
  // The preview shows a slot while its button is pressed (it toggles), or now and then.
  const holds = $('#preview-holds');
  holds.replaceChildren();
  for (const slot of state.slots.filter((s) => s.hold)) {
    const button = document.createElement('button');
    button.type = 'button';
    button.id = `preview-${slot.name}`;
    button.hidden = true;
    button.textContent = render(slot.hold);
    let on = false;
    button.addEventListener('click', () => { on = !on; preview.setHeld(slot.preset, on); });
    holds.append(button);
  }
  preview.setPeriodic(state.slots.filter((s) => !s.hold).map((s) => s.preset));
}

async function start() {
  useCatalogue(await fetch('words.json').then((response) => response.json()).catch(() => null));
  applyWords();
  status(t('starting'));
  slider.value = String(kMax - Math.trunc(kMax - kMax * 172 / 200));
  slider.addEventListener('input', showEyes);
  for (const id of ['#fit', '#texture-size', '#mirror']) $(id).addEventListener('change', changed);
  $('#format').addEventListener('change', () => { checkDetails(); changed(); });
  $('#thumbnail').addEventListener('change', () => {
    if ($('#thumbnail').value === 'picture') $('#thumbnail-file').click();
  });
  // No picture chosen: the thumbnail goes back to the format's default.
  $('#thumbnail-file').addEventListener('cancel', () => { if (!state.thumbnail) $('#thumbnail').value = ''; });
  $('#thumbnail-file').addEventListener('change', async () => {
    const file = $('#thumbnail-file').files[0];
    $('#thumbnail-file').value = '';
    if (!file) return;
    const picture = await readPicture(file);
    if (!picture) {
      if (!state.thumbnail) $('#thumbnail').value = '';
      return;
    }
    state.thumbnail = { name: file.name, bytes: picture.bytes };
    $('#thumbnail option[value=picture]').textContent = `${t('thumbPicture')} ${file.name}`;
  });
  $('#export').addEventListener('click', exportAvatar);

  const table = await library.call('fields');
  if (!table.fields) {
    status('');
    say(t('noLibrary'));
    return;
  }
  state.fields = table.fields;
  state.limits = table.limits;
  state.slots = table.slots;
  state.outOfMemory = table.outOfMemory;
  buildExpressionSlots();
  applyWords();
  for (const which of Object.keys(state.sides)) wireSide(which);
  for (const button of document.querySelectorAll('button.clear'))
    button.addEventListener('click', () => setSide(button.dataset.for, null));
  $('#version').textContent = `Slabling ${t('version', table.version)}`;
  buildDetails();
  showEyes();
  updateButton();
  changed();
  status('');
  document.body.dataset.ready = 'true';
}

start();
