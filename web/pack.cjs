// Makes a page's script from what emscripten links: its script, shortened by Debian's terser
// where it is installed (emscripten's own shortening needs a compiler Debian does not ship), and
// the WebAssembly after it, the two deflated together and written in Z85 (5 characters for 4
// bytes, none of them a quote or a backslash, a sixteenth fewer than base64) as one string. A
// page opened from file:// may not fetch a file beside it, and a server may label a script with
// any charset: ASCII reads the same under all of them. common.js inflates the string with the
// browser's DecompressionStream, runs the script and compiles the WebAssembly.
// `node pack.cjs SCRIPT WASM OUT`.
'use strict';
const fs = require('fs');
const zlib = require('zlib');
const { shortened } = require('./shorten.cjs');

const [script, wasm, out] = process.argv.slice(2);

const z85 = '0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#';

// The bytes, padded with zeros to a whole number of 4-byte groups, each group a big-endian
// number written as 5 digits of base 85.
function z85Text(bytes) {
  const padded = Buffer.concat([bytes, Buffer.alloc((4 - (bytes.length % 4)) % 4)]);
  let text = '';
  for (let at = 0; at < padded.length; at += 4) {
    let value = padded.readUInt32BE(at);
    let group = '';
    for (let digit = 0; digit < 5; ++digit) {
      group = z85[value % 85] + group;
      value = Math.floor(value / 85);
    }
    text += group;
  }
  return text;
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
    const text = `var fdptPacked={scriptSize:${scriptBytes.length},size:${packed.length},deflated:"${z85Text(packed)}"};\n`;
    fs.writeFileSync(out, text, 'latin1');
  }, failed)
  .catch(failed);
