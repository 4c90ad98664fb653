// One of the page's two workers: Slabling's library (slabling.js and slabling.wasm, the same C++
// as the desktop program's) runs here, so that the page keeps answering while an avatar is made.
// Each picture comes here once, its file's bytes handed over (transferred, not copied), and is
// kept decoded by the page's id for it; every preview and export names pictures by their ids.
//
// Messages in: {id, op, ...}; out: {id, result} once, and {id, progress} while an export runs.
//   fields                      the meta table, the library's version and limits, the
//                               expression slots, and the wording of running out of memory
//   word    {kind, facts}       the library's wording of an error the page found itself
//   misfit  {width, height, misfits}  what to say of expression pictures a new front misfits
//   hold    {picture, bytes}    a picture file (an ArrayBuffer) as a side takes it, kept as
//                               `picture`: {width, height} or {error}
//   holdThumbnail {picture, bytes}  the same for a thumbnail picture
//   drop    {picture}           lets a held picture go
//   problems {meta, format}     what the format cannot take of the avatar's details
//   memory                      {heapBytes}: how large the library's memory has grown
//   store   {picture, options, keep, quiet}  a held side stored as the export of these
//                               options stores it; with `keep` also kept here (in the
//                               library's memory) for the exports that store it the same (the
//                               preview's, as its options change); with `quiet` the answer is
//                               {} or {error}, and the side stays here (without `keep`, for
//                               the next export only): the export here names it "kept"
//   export  {front, back, options, stored}   the avatar file: {bytes, warnings} or {error};
//                               front, back: ids of held pictures or null; stored: {front,
//                               back}, sides stored beforehand, or "kept" for one kept here
// A failure the library cannot recover from (its memory spent past what it can report) says
// {fatal: true}; the page then starts a new worker and gives it its pictures again.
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
    const transfer = [];
    switch (op) {
      case 'fields':
        result = { fields: library.metaFields(), version: library.version(), limits: library.limits(),
          slots: library.expressionSlots(), outOfMemory: library.errorWording('OutOfMemory', {}) };
        break;
      case 'hold':
        result = library.holdPicture(data.picture, new Uint8Array(data.bytes));
        break;
      case 'holdThumbnail':
        result = library.holdThumbnail(data.picture, new Uint8Array(data.bytes));
        break;
      case 'drop':
        library.dropPicture(data.picture);
        result = {};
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
        // The answer's texture and thumbnail are copies of their own, handed over rather than
        // copied again.
        result = library.storeSide(data.picture, data.options, Boolean(data.keep),
          Boolean(data.quiet));
        if (result.texture) transfer.push(result.texture.buffer);
        if (result.thumbnail) transfer.push(result.thumbnail.rows.buffer);
        break;
      case 'export':
        // The file comes as an array of its own, which is handed over.
        result = library.exportAvatar(data.front ?? null, data.back ?? null, data.options,
          (step, fraction) => self.postMessage({ id, progress: { step, fraction } }),
          data.stored ?? {});
        if (result.bytes) transfer.push(result.bytes.buffer);
        break;
      default:
        result = { error: { kind: 'General', message: `unknown operation ${op}` } };
    }
    self.postMessage({ id, result }, transfer);
  } catch (e) {
    // The library catches every error it can word; what reaches here stopped it.
    self.postMessage({ id, fatal: true, message: String(e) });
  }
};
