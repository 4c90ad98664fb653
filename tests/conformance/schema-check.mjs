// Checks the "VRM" extension of a VRM 0.x file against the VRM 0.x JSON schemas and prints
// {"valid": true|false, "errors": [...]}.
// Usage: node schema-check.mjs SCHEMA_DIR FILE.vrm
import { readFile, readdir } from 'node:fs/promises';
import { join } from 'node:path';
import Ajv from 'ajv';

const [schemaDir, file] = process.argv.slice(2);
const ajv = new Ajv({ allErrors: true, strict: false });
let root;
for (const name of await readdir(schemaDir)) {
  if (!name.endsWith('.schema.json')) continue;
  const schema = JSON.parse(await readFile(join(schemaDir, name), 'utf8'));
  delete schema.$schema;
  ajv.addSchema(schema, name);
  if (name === 'vrm.schema.json') root = name;
}
const bytes = await readFile(file);
const jsonLength = bytes.readUInt32LE(12);
const gltf = JSON.parse(bytes.subarray(20, 20 + jsonLength).toString('utf8'));
const extension = gltf.extensions && gltf.extensions.VRM;
const validate = ajv.getSchema(root);
const valid = extension !== undefined && validate(extension);
console.log(JSON.stringify({ valid, errors: extension === undefined ? ['no extensions.VRM'] : (validate.errors || []) }));
