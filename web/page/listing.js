'use strict';
// The listing page: the files picked or dropped, listed by the program as --list and --json
// list them. The text above the table and below it is shown as it is; the table is the text's
// own, cell by cell, so that it can be sorted; the JSON is what the save button saves. The box "my disk"
// is --fit: the types that fit are marked as the program marks them.

const page = {
  calls: null,
  source: null, // {files} or {machine}
  json: null, // the bytes of the last --json
  text: '', // the last --list
  saveName: '', // what the saved files are named after: the source's file, or built-in-at
  columns: [], // the table's headings, as the text has them
  rows: [], // [{cells, keys, reserved, line, fit}]
  sort: { column: 0, down: false },
};

const $ = (id) => document.getElementById(id);

// The program's hints as the listing page words them: its controls for the options.
const ownWords = [
  [/try --layout (xt|at) with --list, or --table (\S+)/g, (_, layout, at) => `choose ${layout.toUpperCase()} under Layout, or give ${at} in Table at`],
  [/try --layout (xt|at)/g, (_, layout) => `choose ${layout.toUpperCase()} under Layout`],
];

function showMessage(text) {
  $('message').textContent = inPageWords(text, ownWords);
  $('message').hidden = !text;
}

function clearListing() {
  page.json = null;
  page.text = '';
  page.entries = [];
  page.saveJson = '.json';
  $('save').disabled = true;
  $('save-text').disabled = true;
  $('copy').disabled = true;
  $('collection').hidden = true;
  $('collection').tBodies[0].replaceChildren();
  clearShown();
}

// What one listing shows.
function clearShown() {
  page.rows = [];
  $('fit-summary').textContent = '';
  $('head').textContent = '';
  $('tail').textContent = '';
  $('types').hidden = true;
  $('types').tBodies[0].replaceChildren();
}

// The words the page's switches add to a command line. A collection's files are each read as a
// ROM dump where the program finds it, so they take no segment or table address.
function optionWords(isRom, isCollection = false) {
  const words = [];
  const layout = $('layout').value;
  if (layout) words.push('--layout', layout);
  const base = $('base').value.trim();
  if (base && isRom && !isCollection) words.push('--base', base);
  const table = $('table').value.trim();
  if (table && !isCollection) words.push('--table', table);
  const fit = $('fit').value.replace(/\s+/g, '');
  if (fit) words.push('--fit', fit);
  return words;
}

// The first piece of a flash recovery set among the files picked, by its name: the program
// joins the others to it by the next-file names in each piece, as it does in a folder.
function recoverySetStart(files) {
  return files.find((file) => page.calls.namesAFirstPiece(file.name));
}

// The listings to try for the source, in order, with what each one says it used.
function attempts() {
  const source = page.source;
  if (source.machine) return [{ words: ['--machine', source.machine, ...optionWords(false)], used: '', name: `built-in-${source.machine}` }];
  const files = source.files;
  if (files.length === 1) {
    const source = sourceWords(page.calls, $('kind').value, files[0]);
    const isRom = source.words[0] === '--rom';
    const used = `${files[0].path}, read as ${source.why}.`;
    return [{ words: [...source.words, ...optionWords(isRom)], used, name: files[0].name }];
  }
  const start = recoverySetStart(files);
  if (start) {
    const used = `${start.path} and the pieces it names, joined as a recovery set.`;
    return [{ words: ['--rom', start.path, ...optionWords(true)], used, name: start.name }];
  }
  const [a, b] = files;
  const pair = (even, odd, note) => ({
    words: ['--rom', even.path, '--rom-odd', odd.path, ...optionWords(true)],
    used: `Two chips: ${even.path} holds the even bytes, ${odd.path} the odd ones${note}.`,
    name: even.name,
  });
  return [pair(a, b, ''), pair(b, a, ` (${a.path} as the even chip gave no table)`)];
}

function list() {
  if (!page.calls || !page.source) return;
  clearListing();
  showMessage('');
  $('used').textContent = '';
  const files = page.source.files;
  if (files && isCollection(page.source)) {
    listCollection();
    return;
  }
  let result;
  let used = '';
  let first;
  for (const attempt of attempts()) {
    try {
      result = page.calls.listing(['--list', ...attempt.words]);
    } catch (error) {
      // The program itself failed (it ran out of memory, or a fault of its own): said, not hidden.
      showMessage(`fdpt: the listing failed: ${error}`);
      return;
    }
    // What the first attempt read stays said when every attempt fails.
    if (!first) {
      first = result;
      $('used').textContent = attempt.used;
    }
    used = attempt.used;
    page.saveName = attempt.name;
    if (result.status === 0) break;
  }
  if (result.status !== 0) {
    showMessage(first.message);
    return;
  }
  showListing(result, used);
}

function showListing(result, used) {
  page.json = result.json;
  page.text = result.text;
  $('save').disabled = false;
  $('save-text').disabled = false;
  $('copy').disabled = false;
  $('used').textContent = used;
  showMessage(result.message);
  drawListing(result.text, JSON.parse(new TextDecoder().decode(result.json)));
}

// Whether the files are listed each as the program lists a folder's: a folder, more than two
// files, or two of two sizes (no chips of one ROM) that are no recovery set.
function isCollection(source) {
  const files = source.files;
  if (source.operands || files.length > 2) return true;
  return files.length === 2 && !recoverySetStart(files) && files[0].bytes.length !== files[1].bytes.length;
}

// The files as --list FOLDER lists them: a table of the files, each one's listing shown when it
// is clicked; saved, the text and the JSON Lines the program prints.
function listCollection() {
  const source = page.source;
  const operands = source.operands || source.files.map((file) => file.path);
  let result;
  try {
    result = page.calls.collection(['--list', ...optionWords(true, true), '--', ...operands]);
  } catch (error) {
    showMessage(`fdpt: the listing failed: ${error}`);
    return;
  }
  if (result.status !== 0) {
    showMessage(result.message);
    return;
  }
  page.json = result.json;
  page.text = result.text;
  page.entries = result.entries;
  page.saveName = operands.length === 1 ? operands[0].split('/').pop() : 'fdpt-files';
  page.saveJson = '.jsonl';
  for (const id of ['save', 'save-text', 'copy']) $(id).disabled = false;
  const count = result.entries.length;
  $('used').textContent =
    `${operands.join(', ')}: ${count} ${count === 1 ? 'entry' : 'entries'}, each file read as a ROM dump, ` +
    'the chips of one ROM and the pieces of a recovery set joined, as --list lists a folder.';
  drawFiles();
  if (count) showEntry(0);
}

function drawFiles() {
  const table = $('collection');
  const fit = page.entries.some((entry) => JSON.parse(entry.json).fit);
  const head = document.createElement('tr');
  for (const name of ['file', 'BIOS', 'types', ...(fit ? ['fits exactly'] : [])]) {
    const th = document.createElement('th');
    th.textContent = name;
    head.appendChild(th);
  }
  table.tHead.replaceChildren(head);
  const body = document.createDocumentFragment();
  page.entries.forEach((entry, at) => {
    const listed = JSON.parse(entry.json);
    const bios = listed.bios ? [listed.bios.date, listed.bios.name || listed.bios.model_name].filter(Boolean).join(' ') : '';
    const types = listed.table ? String(listed.table.entries.length) : listed.error ? 'unreadable' : 'no table';
    const cells = [listed.source ? listed.source.files.join(' + ') : listed.file, bios, types];
    if (fit) cells.push(listed.fit ? listed.fit.exact.join(', ') : '');
    const tr = document.createElement('tr');
    cells.forEach((text, column) => {
      const td = document.createElement('td');
      if (column === 0) pathCell(td, text);
      else td.textContent = text;
      tr.appendChild(td);
    });
    tr.addEventListener('click', () => showEntry(at));
    body.appendChild(tr);
  });
  table.tBodies[0].replaceChildren(body);
  table.hidden = false;
}

// A file's path, which a narrow page breaks after a slash (or at a blank), never inside a name.
function pathCell(td, path) {
  const parts = path.split('/');
  parts.forEach((part, at) => {
    if (at) td.append(document.createElement('wbr'));
    td.append(at < parts.length - 1 ? part + '/' : part);
  });
}

// One file's listing of the collection, shown below the table of files.
function showEntry(at) {
  const entry = page.entries[at];
  Array.from($('collection').tBodies[0].rows, (row, index) => row.classList.toggle('shown', index === at));
  clearShown();
  showMessage(entry.message);
  if (entry.text) drawListing(entry.text, JSON.parse(entry.json));
}

// The text of one listing and its JSON, drawn: the text above and below the table as it is, the
// table of its rows.
function drawListing(text, listing) {
  // The text but the table's own rows, which the table shows, and what fits the disk, which
  // stands beside its box: the text's last lines.
  let lines = text.split('\n');
  const fitAt = listing.fit ? lines.findLastIndex((line) => line.startsWith('Disk to fit: ')) : -1;
  if (fitAt >= 0) {
    $('fit-summary').textContent = lines.slice(fitAt).join('\n').trimEnd();
    lines = lines.slice(0, fitAt);
  }
  let header = lines.findIndex((line) => line.startsWith('type  '));
  if (header < 0) header = lines.length;
  let end = header + 1;
  while (end < lines.length && lines[end] !== '') ++end;
  $('head').textContent = inPageWords(lines.slice(0, header).join('\n').trimEnd(), ownWords);
  $('tail').textContent = inPageWords(lines.slice(end).join('\n').trim(), ownWords);
  page.columns = header < lines.length ? cellsOf(lines[header]) : [];
  page.fit = !!listing.fit;
  page.rows = lines.slice(header + 1, end).map((line) => tableRow(line, page.fit));
  page.sort = { column: 0, down: false };
  drawTable();
}

// The cells of a line of the text's table, which stand two blanks or more apart: each says what
// --list says, worded and rounded by the program alone.
function cellsOf(line) {
  return line.trim().split(/\s{2,}/);
}

// A row of the table, and the numbers it sorts by: a cell that is no number ("none") goes
// after the numbers, the megabytes go by the bytes they round. A reserved type's row has its
// type and the words that say so; with a disk to fit, the last cell is the program's mark.
function tableRow(line, fit) {
  const cells = cellsOf(line);
  const reserved = cells.length === 2;
  const keys = reserved
    ? [parseInt(cells[0], 10)]
    : cells.slice(0, 8).map((cell) => {
        const number = Number(cell.replace(/,/g, ''));
        return Number.isNaN(number) ? Number.MAX_VALUE : number;
      });
  if (!reserved) keys[7] = keys[6];
  if (fit && !reserved && cells.length === 8) cells.push('');
  return { cells, keys, reserved, line, fit: fit && !reserved ? cells[8] : '' };
}

function drawTable() {
  const table = $('types');
  if (!page.rows.length) {
    table.hidden = true;
    return;
  }
  const names = page.fit ? [...page.columns, 'fit'] : page.columns;
  const head = document.createElement('tr');
  names.forEach((name, column) => {
    const th = document.createElement('th');
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = name;
    button.title = `Sort by ${name}`;
    if (page.sort.column === column) th.setAttribute('aria-sort', page.sort.down ? 'descending' : 'ascending');
    button.addEventListener('click', () => {
      page.sort = { column, down: page.sort.column === column ? !page.sort.down : false };
      drawTable();
    });
    th.appendChild(button);
    head.appendChild(th);
  });
  table.tHead.replaceChildren(head);

  const { column, down } = page.sort;
  // Reserved entries have only a type: by any other column they go last.
  const key = (row) => (column === page.columns.length ? -['', 'usable', 'by size', 'exact'].indexOf(row.fit) : column < row.keys.length ? row.keys[column] : Infinity);
  const sorted = [...page.rows].sort((a, b) => {
    const order = key(a) - key(b) || a.keys[0] - b.keys[0];
    return down && column < a.keys.length && column < b.keys.length ? -order : order;
  });
  const body = document.createDocumentFragment();
  for (const row of sorted) {
    const tr = document.createElement('tr');
    if (row.reserved) tr.className = 'reserved';
    if (row.fit) tr.className = row.fit === 'usable' ? 'usable' : 'fits';
    tr.addEventListener('click', () => copyText(row.line, `type ${row.keys[0]}'s row`));
    row.cells.forEach((text, index) => {
      const td = document.createElement('td');
      td.textContent = text;
      if (row.reserved && index === 1) td.colSpan = names.length - 1;
      tr.appendChild(td);
    });
    body.appendChild(tr);
  }
  table.tBodies[0].replaceChildren(body);
  table.hidden = false;
}

// Puts text on the clipboard, and says so; where the browser refuses the clipboard's own call
// (a page from file:// in some browsers), through a selection copied.
function copyText(text, what) {
  const said = () => say(`Copied ${what}.`);
  const bySelection = () => {
    const field = document.createElement('textarea');
    field.value = text;
    document.body.appendChild(field);
    field.select();
    const copied = document.execCommand('copy');
    field.remove();
    say(copied ? `Copied ${what}.` : `This browser would not copy ${what}.`);
  };
  if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(text).then(said, bySelection);
  else bySelection();
}

function say(text) {
  $('status').textContent = text;
}

// Saves what the program prints for the listing shown: --json's bytes, or --list's text.
function save(bytes, type, extension) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type }));
  link.download = page.saveName + extension;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

function takeFiles(given) {
  const files = given.files;
  page.source = { files, operands: given.operands };
  if (page.calls) page.calls.putFiles(files);
  list();
}

function takeMachine(machine) {
  page.source = { machine };
  list();
}

acceptFiles($('drop'), $('files'), takeFiles, $('folder'));
$('pick-folder').addEventListener('click', () => $('folder').click());
$('at').addEventListener('click', () => takeMachine('at'));
$('xt').addEventListener('click', () => takeMachine('xt'));
$('save').addEventListener('click', () => page.json && save(page.json, 'application/json', page.saveJson));
$('save-text').addEventListener('click', () => page.json && save(page.text, 'text/plain', '.txt'));
$('copy').addEventListener('click', () => page.json && copyText(page.text, 'the listing'));
for (const id of ['kind', 'layout', 'base', 'table']) $(id).addEventListener('change', list);
$('fit').addEventListener('change', list);

startFdpt({}).then((calls) => {
  page.calls = calls;
  if (page.source && page.source.files) calls.putFiles(page.source.files);
  if (page.source) list();
  else takeMachine('at');
  document.body.classList.add('ready');
});
