'use strict';
// What both pages share: the program's WebAssembly (fdpt-listing.js or fdpt-dialogue.js), files
// put into its file system, and its entry points called with a command line as the program's own.

// Resolves with the calls of the page, once the WebAssembly is compiled and running. Where it
// cannot run, the page says so in its message line.
function startFdpt(hooks) {
  const failed = (error) => {
    const line = document.getElementById('message');
    line.textContent = `This browser cannot run the page's WebAssembly: ${error}`;
    line.hidden = false;
    throw error;
  };
  if (typeof loadFdpt !== 'function') return Promise.reject(new Error("the page's script of the WebAssembly is missing")).catch(failed);
  return loadFdpt({ ...hooks, instantiateWasm }).then((module) => {
    window.fdptReadyAt = performance.now();
    return fdptCalls(module);
  }, failed);
}

// The WebAssembly that the page's script holds as a string (fdptModuleBytes), one character
// per byte, read as iso-8859-1: the browser reads that as windows-1252, whose characters for
// 80h to 9Fh are mostly others, so those are looked up.
function instantiateWasm(imports, started) {
  const high = new TextDecoder('windows-1252').decode(Uint8Array.from({ length: 32 }, (_, i) => 0x80 + i));
  const byteOf = new Map(Array.from(high, (c, i) => [c.charCodeAt(0), 0x80 + i]));
  const bytes = new Uint8Array(fdptModuleBytes.length);
  for (let at = 0; at < bytes.length; ++at) {
    const code = fdptModuleBytes.charCodeAt(at);
    bytes[at] = code < 0x100 ? code : byteOf.get(code);
  }
  WebAssembly.instantiate(bytes, imports).then((result) => started(result.instance));
  return {};
}

function fdptCalls(module) {
  const encoder = new TextEncoder();
  let pick = 0;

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
    // program sees them by the names they have, as on a command line run beside them.
    putFiles(files) {
      const folder = '/pick' + ++pick;
      module.FS.mkdir(folder);
      for (const file of files) module.FS.writeFile(folder + '/' + file.name, file.bytes);
      module.FS.chdir(folder);
      if (pick > 1) {
        const old = '/pick' + (pick - 1);
        for (const name of module.FS.readdir(old)) if (name !== '.' && name !== '..') module.FS.unlink(old + '/' + name);
        module.FS.rmdir(old);
      }
    },
    // The listing for the words of a command line: its exit status, stdout's bytes, and the
    // line stderr would show.
    listing(words) {
      const status = withArguments(words, (at, size) => module._fdptListing(at, size));
      const message = new TextDecoder().decode(bytesAt(module._fdptMessageData(), module._fdptMessageSize()));
      return { status, output: bytesAt(module._fdptOutputData(), module._fdptOutputSize()), message };
    },
    // The drive vector (41h or 46h) that designates a drive entry in the memory image the
    // words name, 0 when none does, -1 when it cannot be read as a memory.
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

// The files of a pick or a drop, read whole: [{name, bytes}].
function readPicked(fileList) {
  return Promise.all(
    Array.from(fileList, (file) => file.arrayBuffer().then((buffer) => ({ name: file.name, bytes: new Uint8Array(buffer) }))),
  );
}

// A drop zone that also opens the file picker when clicked.
function acceptFiles(zone, input, take) {
  zone.addEventListener('click', () => input.click());
  zone.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') input.click();
  });
  input.addEventListener('change', () => {
    if (input.files.length) readPicked(input.files).then(take);
  });
  zone.addEventListener('dragover', (event) => {
    event.preventDefault();
    zone.classList.add('over');
  });
  zone.addEventListener('dragleave', () => zone.classList.remove('over'));
  zone.addEventListener('drop', (event) => {
    event.preventDefault();
    zone.classList.remove('over');
    if (event.dataTransfer.files.length) readPicked(event.dataTransfer.files).then(take);
  });
}

// Whether a file is a memory image or a ROM dump, when the page's switch leaves it to the page:
// a memory image is the first megabyte of a machine (at least 640 KiB here) whose vector 41h or
// 46h, as the program reads them, designates an entry of its drive type table or a translated
// entry with a sound checksum; any other file is a ROM dump, as the command line examines
// every file of a folder. {words, why}.
function sourceWords(calls, kind, file) {
  const rom = { words: ['--rom', file.name], why: 'a ROM dump' };
  const memory = { words: ['--memory', file.name], why: 'a memory image' };
  if (kind === 'rom') return rom;
  if (kind === 'memory') return memory;
  if (file.bytes.length < 640 * 1024) return rom;
  const vector = calls.designatingVector(['--memory', file.name]);
  if (vector < 0) return rom;
  if (vector === 0) return { ...rom, why: 'a ROM dump (no drive vector designates a drive entry in it)' };
  return { ...memory, why: `a memory image (vector ${vector.toString(16).toUpperCase()}h designates a drive entry)` };
}
