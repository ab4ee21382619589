// Shortens a script by Debian's terser where it is installed, and leaves it as it is where not:
// the page's own scripts are written to be read, and a page's raw size is what a visitor loads.
// `node shorten.cjs SCRIPT OUT` writes the script shortened; pack.cjs shortens emscripten's.
'use strict';
const fs = require('fs');

function shortened(code) {
  let terser;
  try {
    terser = require('terser');
  } catch (error) {
    return Promise.resolve(code);
  }
  return terser.minify(code, { compress: true, mangle: true, format: { ascii_only: true } }).then((result) => result.code);
}

module.exports = { shortened };

if (require.main === module) {
  const [script, out] = process.argv.slice(2);
  shortened(fs.readFileSync(script, 'utf8'))
    .then((code) => fs.writeFileSync(out, code + '\n'))
    .catch((error) => {
      console.error(`shorten.cjs: ${script}: ${error.message}`);
      process.exit(1);
    });
}
