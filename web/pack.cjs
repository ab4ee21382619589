// Makes a page's script from what emscripten links: its script, shortened by Debian's terser
// where it is installed (emscripten's own shortening needs a compiler Debian does not ship), and
// the WebAssembly after it, the two deflated together and written in base64 as one string. A
// page opened from file:// may not fetch a file beside it, and a server may label a script with
// any charset: ASCII reads the same under all of them. common.js inflates the string with the
// browser's DecompressionStream, runs the script and compiles the WebAssembly.
// `node pack.cjs SCRIPT WASM OUT`.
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
  return terser.minify(code, { compress: true, mangle: true, format: { ascii_only: true } }).then((result) => result.code);
}

function failed(error) {
  console.error(`pack.cjs: ${script}: ${error.message}`);
  process.exit(1);
}

shortened(fs.readFileSync(script, 'utf8'))
  .then((code) => {
    if (/[^\x00-\x7f]/.test(code)) throw new Error('the script is not ASCII');
    const scriptBytes = Buffer.from(code, 'latin1');
    const packed = zlib.deflateSync(Buffer.concat([scriptBytes, fs.readFileSync(wasm)]), { level: 9, memLevel: 9 });
    const text = `var fdptPacked={scriptSize:${scriptBytes.length},deflated:"${packed.toString('base64')}"};\n`;
    fs.writeFileSync(out, text, 'latin1');
  }, failed)
  .catch(failed);
