// The page's worker: Slabling's library (slabling.js and slabling.wasm, the same C++ as the
// desktop program's) runs here, so that the page keeps answering while an avatar is made.
//
// Messages in: {id, op, ...}; out: {id, result} once, and {id, progress} while an export runs.
//   fields                      the meta table, the library's version and limits, the
//                               expression slots, and the wording of running out of memory
//   word    {kind, facts}       the library's wording of an error the page found itself
//   misfit  {width, height, misfits}  what to say of expression pictures a new front misfits
//   check   {bytes}             a picture file as a side takes it: {width, height} or {error}
//   problems {meta, format}     what the format cannot take of the avatar's details
//   memory                      {heapBytes}: how large the library's memory has grown
//   store   {bytes, options}    a side stored as the export of these options stores it
//   export  {front, back, options, stored}   the avatar file: {bytes, warnings} or {error};
//                               stored: {front, back}, sides `store` stored beforehand
// A failure the library cannot recover from (its memory spent past what it can report) says
// {fatal: true}; the page then starts a new worker.
'use strict';
importScripts('slabling.js');

const ready = SlablingModule();

self.onmessage = async ({ data }) => {
  const { id, op } = data;
  let library;
  try {
    library = await ready;
  } catch (e) {
    self.postMessage({ id, fatal: true, message: String(e) });
    return;
  }
  try {
    let result;
    switch (op) {
      case 'fields':
        result = { fields: library.metaFields(), version: library.version(), limits: library.limits(),
          slots: library.expressionSlots(), outOfMemory: library.errorWording('OutOfMemory', {}) };
        break;
      case 'check':
        result = library.checkPicture(data.bytes);
        break;
      case 'problems':
        result = library.metaProblems(data.meta, data.format);
        break;
      case 'word':
        result = library.errorWording(data.kind, data.facts ?? {});
        break;
      case 'misfit':
        result = library.misfitWording(data.width, data.height, data.misfits);
        break;
      case 'memory':
        result = { heapBytes: library.HEAPU8.length };
        break;
      case 'store':
        result = library.storeSide(data.bytes, data.options);
        break;
      case 'export':
        result = library.exportAvatar(data.front, data.back, data.options,
          (step, fraction) => self.postMessage({ id, progress: { step, fraction } }), data.stored ?? null);
        break;
      default:
        result = { error: { kind: 'General', message: `unknown operation ${op}` } };
    }
    const transfer = [result?.bytes, result?.texture, result?.thumbnail?.rows].filter((b) => ArrayBuffer.isView(b)).map((b) => b.buffer);
    self.postMessage({ id, result }, transfer);
  } catch (e) {
    // The library catches every error it can word; what reaches here stopped it.
    self.postMessage({ id, fatal: true, message: String(e) });
  }
};
