'use strict';
// The Node.js peer of bench_cli_match, a whole process like the command it is measured
// against: reads the pattern and the page (UTF-8 files), runs the pattern with flags "gi"
// and prints the same JSON as `xilitong-cli match`.
// Arguments: the pattern file, the page file.
const fs = require('fs');

const [patternPath, pagePath] = process.argv.slice(2);
const pattern = fs.readFileSync(patternPath, 'utf8');
const page = fs.readFileSync(pagePath, 'utf8');
const re = new RegExp(pattern, 'gi');
const parts = [];
let groups = 0;
let m;
while ((m = re.exec(page)) !== null) {
  groups = m.length - 1;
  const texts = m.slice(1).map((g) => JSON.stringify(g === undefined ? '' : g));
  parts.push(`{"text": ${JSON.stringify(m[0])}, "groups": [${texts.join(', ')}]}`);
  if (m[0].length === 0) re.lastIndex = m.index + 1;
}
const out = `{"ok": true, "count": ${parts.length}, "groups": ${groups}, "matches": [` +
  `${parts.join(', ')}]}\n`;
fs.writeSync(1, out);
