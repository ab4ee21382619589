'use strict';
// What both pages share: the program's WebAssembly (fdpt-listing.js or fdpt-dialogue.js), files
// put into its file system, and its entry points called with a command line as the program's own.

// Resolves with the calls of the page, once the WebAssembly is compiled and running. Where it
// cannot start, the page says why in its message line, in one sentence.
function startFdpt(hooks) {
  const failed = (error) => {
    const line = document.getElementById('message');
    line.textContent = `The page cannot start: ${error.message}.`;
    line.className = 'error';
    line.hidden = false;
    throw error;
  };
  return unpackedModule()
    .then(({ script, wasm }) => {
      runScript(script);
      if (typeof loadFdpt !== 'function') throw new Error("its WebAssembly's script did not run in this browser");
      return new Promise((resolve, reject) => {
        // Emscripten waits for `started` and never hears of a failure; the rejection is the page's.
        const instantiateWasm = (imports, started) => {
          WebAssembly.instantiate(wasm, imports).then(
            (result) => started(result.instance),
            (error) => reject(new Error(`this browser cannot run its WebAssembly (${error})`)),
          );
          return {};
        };
        loadFdpt({ ...hooks, instantiateWasm }).then(resolve, reject);
      });
    })
    .then((module) => {
      window.fdptReadyAt = performance.now();
      const version = document.getElementById('version');
      if (version) version.textContent = module.UTF8ToString(module._fdptVersion());
      return fdptCalls(module);
    })
    .catch(failed);
}

// The script and the WebAssembly that the page's fdpt-PAGE.js holds deflated, in Z85
// (fdptPacked): ASCII, which any server's charset and file:// leave as it is.
function unpackedModule() {
  if (typeof fdptPacked !== 'object') return Promise.reject(new Error("its script of the WebAssembly did not load"));
  if (typeof DecompressionStream !== 'function')
    return Promise.reject(new Error('this browser has no DecompressionStream to unpack its WebAssembly'));
  const packed = z85Bytes(fdptPacked.deflated, fdptPacked.size);
  const inflated = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate'));
  return new Response(inflated).arrayBuffer().then(
    (buffer) => {
      const bytes = new Uint8Array(buffer);
      return { script: new TextDecoder().decode(bytes.subarray(0, fdptPacked.scriptSize)), wasm: bytes.subarray(fdptPacked.scriptSize) };
    },
    (error) => {
      throw new Error(`its WebAssembly arrived damaged (${error})`);
    },
  );
}

// The bytes of Z85 text: each 5 characters, digits of base 85, a big-endian group of 4 bytes.
function z85Bytes(text, size) {
  const alphabet = '0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#';
  const digit = new Uint8Array(128);
  for (let at = 0; at < alphabet.length; ++at) digit[alphabet.charCodeAt(at)] = at;
  const bytes = new Uint8Array((text.length / 5) * 4);
  for (let at = 0, out = 0; at < text.length; at += 5, out += 4) {
    let value = 0;
    for (let next = at; next < at + 5; ++next) value = value * 85 + digit[text.charCodeAt(next)];
    bytes[out] = value >>> 24;
    bytes[out + 1] = (value >>> 16) & 0xff;
    bytes[out + 2] = (value >>> 8) & 0xff;
    bytes[out + 3] = value & 0xff;
  }
  return bytes.subarray(0, size);
}

// Runs the script in the page's global scope, as a <script> of its own would.
function runScript(code) {
  const script = document.createElement('script');
  script.text = code;
  document.head.appendChild(script);
  script.remove();
}

function fdptCalls(module) {
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  let pick = 0;

  function removeTree(path) {
    for (const name of module.FS.readdir(path)) {
      if (name === '.' || name === '..') continue;
      const inner = path + '/' + name;
      if (module.FS.isDir(module.FS.stat(inner).mode)) removeTree(inner);
      else module.FS.unlink(inner);
    }
    module.FS.rmdir(path);
  }

  // The command line's words, each ended by a zero byte, in the module's memory.
  function withArguments(words, call) {
    const parts = words.map((word) => encoder.encode(word));
    const size = parts.reduce((sum, part) => sum + part.length + 1, 0);
    const at = module._malloc(Math.max(size, 1));
    let next = at;
    for (const part of parts) {
      module.HEAPU8.set(part, next);
      next += part.length;
      module.HEAPU8[next++] = 0;
    }
    const result = call(at, size);
    if (result instanceof Promise) return result.finally(() => module._free(at));
    module._free(at);
    return result;
  }

  function bytesAt(data, size) {
    return module.HEAPU8.slice(data, data + size);
  }

  return {
    // Puts the files in a folder of their own and makes it the current one, so that the
    // program sees them by the names they have, as on a command line run beside them: by the
    // path inside the folder dropped, and two files of one name kept apart, each in a folder
    // numbered by its place in the pick. Sets each file's `path`, the name the program is given.
    putFiles(files) {
      const folder = '/pick' + ++pick;
      module.FS.mkdir(folder);
      const paths = files.map((file) => file.path || file.name);
      files.forEach((file, index) => {
        file.path = paths.indexOf(paths[index]) === paths.lastIndexOf(paths[index]) ? paths[index] : `${index + 1}/${paths[index]}`;
        const parts = file.path.split('/');
        for (let depth = 1; depth < parts.length; ++depth) {
          const inner = folder + '/' + parts.slice(0, depth).join('/');
          if (!module.FS.analyzePath(inner).exists) module.FS.mkdir(inner);
        }
        module.FS.writeFile(folder + '/' + file.path, file.bytes);
      });
      module.FS.chdir(folder);
      if (pick > 1) removeTree('/pick' + (pick - 1));
    },
    // The listing for the words of a command line, made once and written as --list and as
    // --json write it: its exit status, the text, the JSON's bytes, and the lines stderr would show.
    listing(words) {
      const status = withArguments(words, (at, size) => module._fdptListing(at, size));
      return {
        status,
        text: decoder.decode(bytesAt(module._fdptTextData(), module._fdptTextSize())),
        json: bytesAt(module._fdptJsonData(), module._fdptJsonSize()),
        message: decoder.decode(bytesAt(module._fdptMessageData(), module._fdptMessageSize())),
      };
    },
    // The files and folders of a command line --list ... PATH... listed as the program lists a
    // collection: {status, text, json, entries: [{text, json, message}], message}; `text` and
    // `json` are what --list and --list --json print, `json` as bytes.
    collection(words) {
      const count = withArguments(words, (at, size) => module._fdptCollection(at, size));
      const message = decoder.decode(bytesAt(module._fdptMessageData(), module._fdptMessageSize()));
      if (count < 0) return { status: 2, message, entries: [] };
      const texts = decoder.decode(bytesAt(module._fdptTextData(), module._fdptTextSize())).split('\0');
      const json = bytesAt(module._fdptJsonData(), module._fdptJsonSize());
      const lines = decoder.decode(json).split('\n');
      const messages = message.split('\0');
      const entries = Array.from({ length: count }, (_, at) => ({ text: texts[at], json: lines[at], message: messages[at] }));
      return { status: 0, text: texts.join(''), json, entries, message: '' };
    },
    // Whether the file name is one a recovery set's first piece has, as the program knows it.
    namesAFirstPiece(name) {
      return withArguments([name], (at) => module._fdptNamesAFirstPiece(at)) === 1;
    },
    // The drive vector (41h or 46h) that designates a drive entry in the memory image the
    // words name, 0 when none does, -1 when it cannot be read as a memory or is smaller than
    // a machine's conventional memory.
    designatingVector(words) {
      return withArguments(words, (at, size) => module._fdptDesignatingVector(at, size));
    },
    // Runs the dialogue until it ends; resolves with its exit status. `started` is told the
    // line stderr would show before the run (or why it cannot start).
    dialogue(words, started) {
      return withArguments(words, (at, size) => {
        const run = module.ccall('fdptDialogue', 'number', ['number', 'number'], [at, size], { async: true });
        // The call returns at the run's first wait for a key, its message already set.
        started(module.UTF8ToString(module._fdptDialogueMessage()));
        return run;
      });
    },
    // The code point the screen shows for each of the 256 cell codes.
    glyphs() {
      const glyphs = [];
      for (let code = 0; code < 256; ++code) glyphs.push(String.fromCodePoint(module._fdptGlyph(code)));
      return glyphs;
    },
  };
}

// The files of a pick or a drop, read whole: [{name, path, bytes}], the path inside the folder
// picked where there is one.
function readPicked(fileList) {
  return Promise.all(
    Array.from(fileList, (file) =>
      file.arrayBuffer().then((buffer) => ({ name: file.name, path: file.webkitRelativePath || '', bytes: new Uint8Array(buffer) })),
    ),
  );
}

// The files under an entry of a drop, a folder walked whole: [{name, path, bytes}].
function entryFiles(entry) {
  if (entry.isFile)
    return new Promise((done, failed) => entry.file(done, failed)).then((file) =>
      file.arrayBuffer().then((buffer) => [{ name: file.name, path: entry.fullPath.replace(/^\//, ''), bytes: new Uint8Array(buffer) }]),
    );
  const reader = entry.createReader();
  const children = [];
  // A folder's entries come a batch at a time, until an empty one.
  const more = () =>
    new Promise((done, failed) => reader.readEntries(done, failed)).then((batch) => {
      if (!batch.length) return children;
      children.push(...batch);
      return more();
    });
  return more()
    .then((entries) => Promise.all(entries.map(entryFiles)))
    .then((lists) => lists.flat());
}

// What a pick or a drop gives: {files, operands}, where a folder is among them `operands` the
// paths a command line would name for what was given (each folder, each file beside them),
// else null.
function readGiven(fileList, entries) {
  if (entries && entries.some((entry) => entry.isDirectory))
    return Promise.all(entries.map(entryFiles)).then((lists) => ({
      files: lists.flat(),
      operands: entries.map((entry) => entry.fullPath.replace(/^\//, '')),
    }));
  return readPicked(fileList).then((files) => {
    const folders = [...new Set(files.filter((file) => file.path.includes('/')).map((file) => file.path.split('/')[0]))];
    return { files, operands: folders.length ? folders : null };
  });
}

// A drop zone that also opens the file picker when clicked; a folder picker, where the page has
// one, and a drop take a folder whole. `take` is given what readGiven gives.
function acceptFiles(zone, input, take, folderInput) {
  zone.addEventListener('click', (event) => {
    if (!event.target.closest('button')) input.click();
  });
  zone.addEventListener('keydown', (event) => {
    if (event.target === zone && (event.key === 'Enter' || event.key === ' ')) input.click();
  });
  for (const picker of folderInput ? [input, folderInput] : [input])
    picker.addEventListener('change', () => {
      // Emptied, so that picking the same file again is a change too.
      if (picker.files.length) readGiven(picker.files).then(take);
      picker.value = '';
    });
  zone.addEventListener('dragover', (event) => {
    event.preventDefault();
    zone.classList.add('over');
  });
  zone.addEventListener('dragleave', () => zone.classList.remove('over'));
  zone.addEventListener('drop', (event) => {
    event.preventDefault();
    zone.classList.remove('over');
    // The entries are there only while the event is handled.
    const entries = Array.from(event.dataTransfer.items || [], (item) => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter(Boolean);
    if (event.dataTransfer.files.length) readGiven(event.dataTransfer.files, entries).then(take);
  });
}

// Whether a file is a memory image or a ROM dump, when the page's switch leaves it to the page:
// a memory image is the first megabyte of a machine (at least its conventional memory, which
// the program knows) whose vector 41h or 46h, as the program reads them, designates an entry of
// its drive type table or a translated entry with a sound checksum; any other file is a ROM
// dump, as the command line examines every file of a folder. {words, why}.
function sourceWords(calls, kind, file) {
  const rom = { words: ['--rom', file.path], why: 'a ROM dump' };
  const memory = { words: ['--memory', file.path], why: 'a memory image' };
  if (kind === 'rom') return rom;
  if (kind === 'memory') return memory;
  const vector = calls.designatingVector(['--memory', file.path]);
  if (vector < 0) return rom;
  if (vector === 0) return { ...rom, why: 'a ROM dump (no drive vector designates a drive entry in it)' };
  return { ...memory, why: `a memory image (vector ${vector.toString(16).toUpperCase()}h designates a drive entry)` };
}

// The program's hints name its options; the page has a control for each, and says so in its
// own words. A page's own phrases come before these, and the longer phrases before the names
// alone. [what the program writes, what the page writes]
// Each phrase is the program's words again, as a message catalogue holds each message it
// translates: the page says whole phrases in another order, and the program writes each of its
// messages where it arises, in the terminal's words. The web test holds every pattern of both
// pages to what the program writes, so that a phrase it no longer writes fails there.
const hintWords = [
  [/give --table SEG:OFF to use another address/g, 'give another address in Table at'],
  [/with --table SEG:OFF/g, 'in Table at'],
  [/use --memory with/g, 'choose Memory image under Read as, with'],
  [/a ROM dump goes with --rom/g, 'for a ROM dump choose ROM dump under Read as'],
  [/given with --table/g, 'given in Table at'],
  [/--table (?=[0-9A-F]+:)/g, 'Table at '],
  [/--table/g, 'Table at'],
  [/--base/g, 'ROM segment'],
  [/--fit/g, 'My disk'],
];

function inPageWords(text, ownWords) {
  return [...ownWords, ...hintWords].reduce((said, [phrase, words]) => said.replace(phrase, words), text);
}
