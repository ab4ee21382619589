// Shortens the names and drops the blanks of emscripten's script (its closure step needs a
// compiler Debian does not ship): `node minify.js FILE`, in place, with Debian's node-terser.
'use strict';
const fs = require('fs');
const { minify } = require('terser');

const file = process.argv[2];
minify(fs.readFileSync(file, 'utf8'), { compress: true, mangle: true }).then(
  (result) => fs.writeFileSync(file, result.code),
  (error) => {
    console.error(`minify.js: ${file}: ${error.message}`);
    process.exit(1);
  },
);
