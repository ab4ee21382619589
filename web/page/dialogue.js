'use strict';
// The dialogue page: the program's dialogue run on a grid of code page 437 glyphs, as many rows
// and columns as the program's screen has. Each key event is turned into the bytes an xterm
// sends for it; the program's own key decoder makes them keys, as in a terminal.

const $ = (id) => document.getElementById(id);

const screen = {
  rows: 0,
  columns: 0, // of the widest line
  narrowest: 0, // the cells of the narrowest line
  cells: [], // [row][column] spans
  glyphs: null,
  cursor: null,
  text: [], // the glyphs shown, row by row
  cursorAt: null, // {row, column, visible, insert}
  cellWidth: 0.6, // a cell's width for a font of 1 px
};

const keyEvents = { queue: [], waiter: null };

// The grid of the screen's size, which the page's build wrote into the style sheet from the
// program's model of the screen (web/screen_style.cpp): there before the WebAssembly is running.
function buildGrid() {
  const grid = $('screen');
  const style = getComputedStyle(grid);
  for (const size of ['rows', 'columns', 'narrowest']) screen[size] = Number(style.getPropertyValue(`--${size}`));
  const { rows, columns } = screen;
  for (let row = 0; row < rows; ++row) {
    const line = document.createElement('div');
    line.className = 'row';
    const cells = [];
    for (let column = 0; column < columns; ++column) {
      const cell = document.createElement('span');
      cell.textContent = ' ';
      line.appendChild(cell);
      cells.push(cell);
    }
    grid.appendChild(line);
    screen.cells.push(cells);
    screen.text.push(new Array(columns).fill(' '));
  }
}

// A line narrower than the screen's widest is stretched to its width, as a PC's display does.
function drawScreen(codes, lineWidth, row, column, visible, insert) {
  const { rows, columns } = screen;
  const grid = $('screen');
  grid.classList.toggle('narrow', lineWidth < columns);
  grid.style.setProperty('--line-width', lineWidth);
  for (let r = 0; r < rows; ++r) {
    for (let c = 0; c < columns; ++c) {
      const glyph = c < lineWidth ? screen.glyphs[codes[r * columns + c]] : ' ';
      if (screen.text[r][c] !== glyph) {
        screen.text[r][c] = glyph;
        screen.cells[r][c].textContent = glyph;
      }
      screen.cells[r][c].hidden = c >= lineWidth;
    }
  }
  if (screen.cursor) screen.cursor.classList.remove('cursor', 'insert');
  screen.cursor = null;
  screen.cursorAt = { row, column, visible: !!visible, insert: !!insert };
  if (visible) {
    screen.cursor = screen.cells[row - 1][column - 1];
    screen.cursor.classList.add('cursor');
    if (insert) screen.cursor.classList.add('insert');
  }
}

// The screen as text, a line per row without the blanks at its end.
function screenText() {
  return screen.text.map((line) => line.join('').replace(/ +$/, '')).join('\n');
}

let audio = null;
function playTone(frequency, seconds) {
  try {
    audio = audio || new AudioContext();
    const oscillator = audio.createOscillator();
    oscillator.type = 'square';
    oscillator.frequency.value = frequency;
    const gain = audio.createGain();
    gain.gain.value = 0.05;
    oscillator.connect(gain).connect(audio.destination);
    oscillator.start();
    oscillator.stop(audio.currentTime + seconds);
  } catch (error) {
    // No audio here: the tone is not heard.
  }
}

function nextKeyEvent() {
  if (keyEvents.queue.length) return Promise.resolve(keyEvents.queue.shift());
  return new Promise((resolve) => {
    keyEvents.waiter = resolve;
  });
}

function typeBytes(bytes) {
  if (keyEvents.waiter) {
    const resolve = keyEvents.waiter;
    keyEvents.waiter = null;
    resolve(bytes);
  } else {
    keyEvents.queue.push(bytes);
  }
}

// What an xterm sends for a key: modifiers as its parameter 1 + Shift 1 + Alt 2 + Ctrl 4.
const cursorKeys = { ArrowUp: 'A', ArrowDown: 'B', ArrowRight: 'C', ArrowLeft: 'D', Home: 'H', End: 'F' };
const tildeKeys = { Insert: 2, Delete: 3, PageUp: 5, PageDown: 6, F5: 15, F6: 17, F7: 18, F8: 19, F9: 20, F10: 21, F11: 23, F12: 24 };
const functionKeys = { F1: 'P', F2: 'Q', F3: 'R', F4: 'S' };

function keyText(event) {
  const modifier = 1 + (event.shiftKey ? 1 : 0) + (event.altKey ? 2 : 0) + (event.ctrlKey ? 4 : 0);
  const key = event.key;
  if (key in cursorKeys) return modifier > 1 ? `\x1b[1;${modifier}${cursorKeys[key]}` : `\x1b[${cursorKeys[key]}`;
  if (key in tildeKeys) return modifier > 1 ? `\x1b[${tildeKeys[key]};${modifier}~` : `\x1b[${tildeKeys[key]}~`;
  if (key in functionKeys) return modifier > 1 ? `\x1b[1;${modifier}${functionKeys[key]}` : `\x1bO${functionKeys[key]}`;
  switch (key) {
    case 'Enter':
      return '\r';
    case 'Tab':
      return event.shiftKey ? '\x1b[Z' : '\t';
    case 'Escape':
      return '\x1b';
    case 'Backspace':
      return event.ctrlKey ? '\x08' : '\x7f';
  }
  if ([...key].length !== 1) return null; // Shift, Control and the like alone
  let text = key;
  if (event.ctrlKey && !event.altKey) {
    const code = key === ' ' ? 0x40 : key.toUpperCase().charCodeAt(0);
    if (code >= 0x40 && code <= 0x5f) text = String.fromCharCode(code & 0x1f);
    else if (key === '?') text = '\x7f';
    else return null;
  }
  return event.altKey ? '\x1b' + text : text;
}

const encoder = new TextEncoder();
let afterEscape = false;

// Tab and Shift+Tab are keys of the dialogue; right after Esc they leave the screen instead, as
// the page says under it.
function onKey(event) {
  if (event.key === 'Tab' && afterEscape) {
    afterEscape = false;
    return;
  }
  const text = keyText(event);
  if (text === null) return;
  afterEscape = event.key === 'Escape';
  event.preventDefault();
  typeBytes(encoder.encode(text));
}

// What a phone's keyboard types into the screen's field, which gives no key for it: the
// characters, Backspace and Enter. The field keeps one blank, so that Backspace has something
// to delete.
function onInput(event) {
  const field = event.target;
  let text = (event.data || '').replace(/\n/g, '\r');
  if (event.inputType === 'deleteContentBackward') text = '\x7f';
  else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') text = '\r';
  field.value = ' ';
  if (text) {
    afterEscape = false;
    typeBytes(encoder.encode(text));
  }
}

// The screen's font as large as its box allows its widest line to be, but no smaller than
// where the cells of its narrowest line, unstretched, fill it (on a phone the box then
// scrolls), nor larger than 16 px.
function fitScreen() {
  const grid = $('screen');
  const room = grid.parentElement.clientWidth - 30; // the screen's padding, frame and margin
  const cell = screen.cellWidth; // of a 1 px font
  const size = Math.min(16, Math.max(room / (screen.columns * cell), Math.min(16, room / (screen.narrowest * cell))));
  grid.style.fontSize = `${Math.floor(size * 10) / 10}px`;
}

function measureCells() {
  const row = $('screen').querySelector('.row');
  $('screen').style.fontSize = '100px';
  screen.cellWidth = row.getBoundingClientRect().width / screen.columns / 100;
}

const run = { calls: null, files: null, running: false, ended: false, again: false, started: 0 };

// The program's hints as the dialogue page words them: its controls for the options, and the
// listing page for --list.
const ownWords = [
  [/try --layout xt with --list, or --table (\S+)/g, 'the Listing page lists it with XT under Layout, or give $1 in Table at'],
  [/; --list lists it/g, '; the Listing page lists it'],
  [/--table with --memory goes with --list/g, 'Table at is for a ROM dump here; the Listing page takes it for a memory image'],
  [/--table goes with --rom, or with --memory and --list/g, 'Table at is for a file read as a ROM dump'],
];

// The line stderr would show: a notice before the run, or why it cannot start (an error).
function showMessage(text, isError) {
  $('message').textContent = inPageWords(text, ownWords);
  $('message').hidden = !text;
  $('message').className = isError ? 'error' : 'notice';
}

function commandLine() {
  const table = $('table').value.trim();
  const options = ['--width', $('width').value, ...(table ? ['--table', table] : [])];
  const machine = $('machine').value;
  if (machine === 'file' && run.files) return [...sourceWords(run.calls, $('kind').value, run.files[0]).words, ...options];
  return ['--machine', machine, ...options];
}

// Run starts the dialogue with the settings shown; a run still going is broken off first, as
// the break key breaks it.
function startRun() {
  if (!run.calls) return;
  if (run.running) {
    run.again = true;
    typeBytes(new Uint8Array([3]));
    return;
  }
  run.running = true;
  run.ended = false;
  $('screen').classList.remove('ended');
  ++run.started;
  keyEvents.queue = [];
  $('state').textContent = 'Running: click the screen and type.';
  run.calls
    .dialogue(commandLine(), (text) => showMessage(text, false))
    .then(
      (status) => {
        if (status !== 0) $('message').className = 'error';
        return status === 0 ? 'The run has ended. Run starts it again.' : '';
      },
      (error) => {
        showMessage(`fdpt: the run failed: ${error}`, true);
        return '';
      },
    )
    .then((state) => {
      run.running = false;
      run.ended = true;
      $('screen').classList.add('ended');
      $('state').textContent = state;
      if (run.again) {
        run.again = false;
        startRun();
      }
    });
  $('keys').focus({ preventScroll: true });
}

function takeFiles(files) {
  run.files = files;
  run.calls.putFiles(files);
  const option = $('machine').querySelector('option[value=file]');
  option.disabled = false;
  option.textContent = files[0].path;
  $('machine').value = 'file';
  startRun();
}

buildGrid();
// Keys go to the run wherever the page has the focus, but in its own controls.
document.addEventListener('keydown', (event) => {
  if (!event.target.closest || !event.target.closest('input, select, button, a')) onKey(event);
});
$('keys').value = ' ';
$('keys').addEventListener('input', onInput);
$('screen').addEventListener('click', () => $('keys').focus({ preventScroll: true }));
measureCells();
fitScreen();
new ResizeObserver(fitScreen).observe($('screen').parentElement);
$('run').addEventListener('click', startRun);
acceptFiles($('drop'), $('files'), (given) => run.calls && takeFiles(given.files));

window.fdptScreen = {
  text: screenText,
  cursor: () => screen.cursorAt,
  ended: () => run.ended,
  waiting: () => keyEvents.waiter !== null,
  started: () => run.started, // runs started since the page was loaded
};

startFdpt({ nextKeyEvent, drawScreen, playTone }).then((calls) => {
  run.calls = calls;
  screen.glyphs = calls.glyphs();
  document.body.classList.add('ready');
  startRun();
});
