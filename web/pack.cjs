// Makes a page's script from what emscripten links: its script, shortened by Debian's terser
// where it is installed (emscripten's own shortening needs a compiler Debian does not ship), and
// the WebAssembly written into it as a string of Latin-1 characters, one per byte, since a page
// opened from file:// may not fetch a file beside it. The page loads the script as iso-8859-1,
// and common.js turns the string back into the bytes. `node pack.cjs SCRIPT WASM OUT`.
'use strict';
const fs = require('fs');

const [script, wasm, out] = process.argv.slice(2);

function shortened(code) {
  let terser;
  try {
    terser = require('terser');
  } catch (error) {
    return Promise.resolve(code);
  }
  return terser.minify(code, { compress: true, mangle: true, format: { ascii_only: true } }).then((result) => result.code);
}

// The bytes as the inside of a string literal: each byte itself, but for the four a literal
// cannot hold as they are.
function literal(bytes) {
  const escapes = { 0x0a: '\\n', 0x0d: '\\r', 0x22: '\\"', 0x5c: '\\\\' };
  const parts = [];
  let from = 0;
  for (let at = 0; at < bytes.length; ++at) {
    const escape = escapes[bytes[at]];
    if (escape === undefined) continue;
    parts.push(bytes.subarray(from, at), Buffer.from(escape, 'latin1'));
    from = at + 1;
  }
  parts.push(bytes.subarray(from));
  return Buffer.concat(parts);
}

shortened(fs.readFileSync(script, 'utf8')).then(
  (code) => {
    if (/[^\x00-\x7f]/.test(code)) throw new Error('the script is not ASCII');
    const head = Buffer.from('var fdptModuleBytes="', 'latin1');
    const tail = Buffer.from(`";\n${code}\n`, 'latin1');
    fs.writeFileSync(out, Buffer.concat([head, literal(fs.readFileSync(wasm)), tail]));
  },
  (error) => {
    console.error(`pack.cjs: ${script}: ${error.message}`);
    process.exit(1);
  },
).catch((error) => {
  console.error(`pack.cjs: ${script}: ${error.message}`);
  process.exit(1);
});
