// Runs the Khronos glTF validator on GLB files and prints its report for each as one JSON line:
// {"file": ..., "numErrors": n, "numWarnings": n, "messages": [{"code", "severity", "pointer", "message"}]}
// Usage: node validate.mjs FILE...
import { readFile } from 'node:fs/promises';
import validator from 'gltf-validator';

for (const file of process.argv.slice(2)) {
  const bytes = new Uint8Array(await readFile(file));
  const report = await validator.validateBytes(bytes, {
    maxIssues: 0,
    externalResourceFunction: () => Promise.reject(new Error('no external resources')),
  });
  const messages = report.issues.messages.map(({ code, severity, pointer, message }) => ({
    code, severity, pointer, message,
  }));
  console.log(JSON.stringify({
    file,
    numErrors: report.issues.numErrors,
    numWarnings: report.issues.numWarnings,
    messages,
  }));
}
