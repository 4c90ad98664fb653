// Prints the page's copy of the catalogue as JSON, made from the desktop program's translation
// files when the page is built:
//   node words.mjs slabling_en.ts [slabling_xx.ts ...] > words.json
// {languages: [{code}], catalogues: {en: {"context\u0004source": translation}}}. The source
// language (Japanese, the .ts files' sourcelanguage) needs no catalogue: its words are the
// source texts the library sends. Only the library's contexts are copied: the window's own
// words stay the window's.
import { readFileSync } from 'node:fs';

const kContexts = new Set(['slabling::TWords', 'slabling::TMetaFields']);
const unescape = (s) => s.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&apos;/g, "'")
  .replace(/&quot;/g, '"').replace(/&amp;/g, '&');

const result = { languages: [], catalogues: {} };
for (const file of process.argv.slice(2)) {
  const text = readFileSync(file, 'utf8');
  const head = /<TS[^>]*\slanguage="([^"]+)"[^>]*sourcelanguage="([^"]+)"/.exec(text);
  if (!head) throw new Error(`${file}: no language in its <TS> element`);
  const [, code, source] = head;
  if (!result.languages.some((l) => l.code === source)) result.languages.push({ code: source });
  const catalogue = {};
  for (const [, context] of text.matchAll(/<context>([\s\S]*?)<\/context>/g)) {
    const name = /<name>([\s\S]*?)<\/name>/.exec(context)?.[1];
    if (!kContexts.has(name)) continue;
    for (const [, message] of context.matchAll(/<message>([\s\S]*?)<\/message>/g)) {
      const from = /<source>([\s\S]*?)<\/source>/.exec(message);
      const to = /<translation(?![^>]*type="(?:vanished|obsolete)")[^>]*>([\s\S]*?)<\/translation>/.exec(message);
      if (from && to && to[1]) catalogue[`${name}\u0004${unescape(from[1])}`] = unescape(to[1]);
    }
  }
  result.languages.push({ code });
  result.catalogues[code] = catalogue;
}
process.stdout.write(`${JSON.stringify(result, null, 1)}\n`);
