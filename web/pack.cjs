// Makes the page's fdpt.js from what emscripten links: its script, shortened by Debian's terser
// where it is installed (emscripten's own shortening needs a compiler Debian does not ship), and
// the WebAssembly, compressed and written into the script as base64, since a page opened from
// file:// may not fetch a file beside it; common.js unpacks it with the browser's
// DecompressionStream. `node pack.cjs SCRIPT WASM OUT`.
'use strict';
const fs = require('fs');
const zlib = require('zlib');

const [script, wasm, out] = process.argv.slice(2);

function shortened(code) {
  let terser;
  try {
    terser = require('terser');
  } catch (error) {
    return Promise.resolve(code);
  }
  return terser.minify(code, { compress: true, mangle: true }).then((result) => result.code);
}

shortened(fs.readFileSync(script, 'utf8')).then(
  (code) => {
    const packed = zlib.gzipSync(fs.readFileSync(wasm), { level: 9 }).toString('base64');
    fs.writeFileSync(out, `var fdptPackedModule="${packed}";\n${code}\n`);
  },
  (error) => {
    console.error(`pack.cjs: ${script}: ${error.message}`);
    process.exit(1);
  },
);
