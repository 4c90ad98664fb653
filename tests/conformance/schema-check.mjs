// Checks the VRM extension of a file against a folder of JSON schemas and prints
// {"valid": true|false, "errors": [...]}: "VRM" against the VRM 0.x schemas (root
// vrm.schema.json), "VRMC_vrm" against the VRM 1.0 ones (root VRMC_vrm.schema.json).
// Usage: node schema-check.mjs SCHEMA_DIR FILE.vrm
import { readFile, readdir } from 'node:fs/promises';
import { join } from 'node:path';
import Ajv from 'ajv';

const [schemaDir, file] = process.argv.slice(2);
const ajv = new Ajv({ allErrors: true, strict: false });
let root, extensionName;
for (const name of await readdir(schemaDir)) {
  if (!name.endsWith('.schema.json')) continue;
  const schema = JSON.parse(await readFile(join(schemaDir, name), 'utf8'));
  delete schema.$schema;
  ajv.addSchema(schema, name);
  if (name === 'vrm.schema.json') [root, extensionName] = [name, 'VRM'];
  if (name === 'VRMC_vrm.schema.json') [root, extensionName] = [name, 'VRMC_vrm'];
}
const bytes = await readFile(file);
const jsonLength = bytes.readUInt32LE(12);
const gltf = JSON.parse(bytes.subarray(20, 20 + jsonLength).toString('utf8'));
const extension = gltf.extensions && gltf.extensions[extensionName];
const validate = ajv.getSchema(root);
const valid = extension !== undefined && validate(extension);
console.log(JSON.stringify({ valid, errors: extension === undefined ? ['no extensions.' + extensionName] : (validate.errors || []) }));
