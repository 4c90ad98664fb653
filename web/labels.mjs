// Prints the English labels of the avatar details (the meta table's Japanese labels and choices
// with their translations) as JSON, from the desktop program's translation file:
//   node labels.mjs slabling_en.ts > labels-en.json
import { readFileSync } from 'node:fs';

const text = readFileSync(process.argv[2], 'utf8');
const unescape = (s) => s.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&apos;/g, "'")
  .replace(/&quot;/g, '"').replace(/&amp;/g, '&');
const labels = {};
for (const [, context] of text.matchAll(/<context>([\s\S]*?)<\/context>/g)) {
  if (!context.includes('<name>slabling::TMetaFields</name>')) continue;
  for (const [, message] of context.matchAll(/<message>([\s\S]*?)<\/message>/g)) {
    const source = /<source>([\s\S]*?)<\/source>/.exec(message);
    const translation = /<translation[^>]*>([\s\S]*?)<\/translation>/.exec(message);
    if (source && translation && translation[1]) labels[unescape(source[1])] = unescape(translation[1]);
  }
}
process.stdout.write(`${JSON.stringify(labels, null, 1)}\n`);
