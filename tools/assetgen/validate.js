// Runs the Khronos glTF validator (installed into tools/node by tools/setup) on one .glb file
// and prints its summary. Exits 1 when the report holds errors, or when the file or the
// validator cannot be found, so a missing validator never passes quietly.
'use strict';
const fs = require('fs');
const path = require('path');

const file = process.argv[2];
if (!file) {
  console.error('usage: validate.js FILE.glb');
  process.exit(2);
}
const modules = path.resolve(__dirname, '..', 'node', 'node_modules');
let validator;
try {
  validator = require(path.join(modules, 'gltf-validator'));
} catch (e) {
  console.error('gltf-validator not found in ' + modules + ': run tools/setup');
  process.exit(1);
}
let data;
try {
  data = new Uint8Array(fs.readFileSync(file));
} catch (e) {
  console.error('cannot read ' + file + ': ' + e.message);
  process.exit(1);
}
validator.validateBytes(data, {uri: path.basename(file), maxIssues: 50})
    .then((report) => {
      const s = report.issues;
      console.log(path.basename(file) + ': errors=' + s.numErrors + ' warnings=' + s.numWarnings +
                  ' infos=' + s.numInfos + ' hints=' + s.numHints);
      for (const m of s.messages) {
        if (m.severity <= 1) console.log('  ' + (m.severity === 0 ? 'ERROR ' : 'WARN ') + m.code + ' ' + m.pointer + ': ' + m.message);
      }
      process.exit(s.numErrors > 0 ? 1 : 0);
    })
    .catch((e) => {
      console.error('validation failed: ' + e);
      process.exit(1);
    });
