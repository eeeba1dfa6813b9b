// The page is a view over the three programs: a worker runs them with the user's image in
// their own in-memory file system, and the page shows what they said and the files they wrote.
// Every decision about the image is the programs' own; the page only words it for people.
'use strict';

// The files of disk A, in the programs' order, as their JSON names them: set from d88info's
// report of each image, never typed here.
let tableNames = [];
const shiftJis = new TextDecoder('shift_jis');
const utf8 = new TextDecoder('utf-8');
const $ = (selector) => document.querySelector(selector);

// The image lives alone in the programs' working directory; everything else the page writes
// lies outside it, under absolute paths, so no image name can meet them.
const cutDirectory = (index) => '/work/cut/disk' + index;
const changedDirectory = '/work/changed';
const patchedDirectory = '/work/patched';

// ---- The worker, made from the page's own copy of its code.

// Work on an image the user has left behind is dropped, not waited for: its worker is ended and
// a fresh one takes the next image. What was asked of the old one fails with Dropped.
class Dropped extends Error {
  constructor() { super('dropped: the user chose another image'); }
}
const workerSource = URL.createObjectURL(new Blob([$('#worker-source').textContent], { type: 'text/javascript' }));
const waiting = new Map();
let nextRequest = 0;
function startWorker() {
  const started = new Worker(workerSource);
  started.onmessage = ({ data }) => {
    const answer = waiting.get(data.id);
    if (!answer) return;
    waiting.delete(data.id);
    if (data.error !== undefined) answer.reject(new Error(data.error));
    else answer.resolve(data.result);
  };
  started.onerror = (event) => {
    event.preventDefault();
    for (const answer of waiting.values()) answer.reject(new Error(event.message || 'the programs stopped'));
    waiting.clear();
  };
  return started;
}
let worker = startWorker();

// Each choice of an image starts a generation; an action queued in an older one is dropped,
// and one under way fails at its next question to the worker.
let generation = 0;
let actionGeneration = 0;

function dropOlderWork() {
  generation++;
  if (waiting.size === 0) return;
  worker.terminate();
  for (const answer of waiting.values()) answer.reject(new Dropped());
  waiting.clear();
  worker = startWorker();
}

function ask(kind, request) {
  if (actionGeneration !== generation) return Promise.reject(new Dropped());
  return new Promise((resolve, reject) => {
    const id = nextRequest++;
    waiting.set(id, { resolve, reject });
    worker.postMessage({ id, kind, request });
  });
}

let running = 0;
function setBusy(change) {
  running += change;
  $('#busy').hidden = running === 0;
}

// Runs one program. Its command line, what it printed and its exit status go to the log,
// unless quiet (the JSON the page reads). Answers its status, its standard output as bytes,
// its standard error as text and the output files found.
async function run(program, args, options = {}) {
  setBusy(1);
  try {
    const result = await ask('run', { program, args, inputs: options.inputs, directories: options.directories,
      files: options.files });
    const out = [];
    const err = [];
    result.bytes.forEach((byte, at) => (result.streams[at] ? err : out).push(byte));
    if (!options.quiet) logRun(program, args, result, options.json);
    // How many instances of the programs the worker has made: one for its life.
    $('#log').dataset.instances = result.instances;
    return { status: result.status, stdout: new Uint8Array(out), stderr: shiftJis.decode(new Uint8Array(err)),
      files: result.files, document: options.json ? parsed(out) : null };
  } finally {
    setBusy(-1);
  }
}

// The JSON document a program wrote with --json, or null when there is none.
function parsed(bytes) {
  try { return JSON.parse(utf8.decode(new Uint8Array(bytes))); } catch (notJson) { return null; }
}

// ---- What the user reads: the status sentence and the folded log.

function say(text, failed = false) {
  $('#status').textContent = text;
  $('#status').classList.toggle('error', failed);
}

// What a put did or why it did not, said beside its button too, where the user looks.
function sayAtPut(text, failed = false) {
  say(text, failed);
  $('#put-status').textContent = text;
  $('#put-status').classList.toggle('error', failed);
  if (text) $('#put-status').scrollIntoView({ block: 'nearest' });
}

// The page's own folders in what the programs say, by the names the user gave the files.
let shownNames = {};
function asTheUserNamedIt(text) {
  for (const [inside, given] of Object.entries(shownNames)) text = text.split(inside).join(given);
  return withoutFolders(text);
}

function logLine(kind, text) {
  const line = document.createElement('div');
  line.className = kind;
  line.textContent = asTheUserNamedIt(text);
  $('#log').appendChild(line);
  $('#log').scrollTop = $('#log').scrollHeight;
}

// The programs' bytes in the order they wrote them: each stretch of one stream decoded from
// Shift_JIS, as a Japanese Windows console shows them.
// With a JSON run, the page reads standard output; the log shows what the program said on
// standard error.
function logRun(program, args, result, json) {
  logLine('cmd', '$ ' + [program, ...args].join(' '));
  let start = 0;
  for (let at = 1; at <= result.bytes.length; at++) {
    if (at < result.bytes.length && result.streams[at] === result.streams[start]) continue;
    const text = shiftJis.decode(result.bytes.subarray(start, at)).replace(/\n$/, '');
    if (result.streams[start] || !json) {
      for (const line of text.split('\n')) logLine(result.streams[start] ? 'err' : 'out', line);
    }
    start = at;
  }
  logLine('page', program + ' exited with ' + result.status);
}

// A program's message as the status says it: without the page's own folders, which the user
// never chose.
function withoutFolders(message) {
  return message.split(changedDirectory + '/').join('').split(patchedDirectory + '/').join('');
}

// "0", "0 and 1", "0, 1 and 2"
function listed(items, last = ' and ') {
  return items.length < 2 ? items.join('') : items.slice(0, -1).join(', ') + last + items[items.length - 1];
}

const stem = (name) => name.replace(/\.d88$/i, '');
const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));

// ---- The image and its disks.

let current = null;  // {name, disks (d88info's facts), cuts: {disk: {NAME: bytes}}, urls}

// A new image starts clean: no links, no put inputs, no changes, no status.
function forget() {
  if (current) current.urls.forEach((url) => URL.revokeObjectURL(url));
  current = null;
  $('#disks').textContent = '';
  $('#patched-link').textContent = '';
  $('#changes').textContent = '';
  $('#changes').hidden = true;
  $('#disk').textContent = '';
  $('#put-files').textContent = '';
  $('#files').value = '';
  $('#put').disabled = true;
  $('#put-status').textContent = '';
  say('');
}

function downloadLink(name, bytes, parent, className) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  current.urls.push(url);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.textContent = name;
  if (className) link.className = className;
  parent.appendChild(link);
  return link;
}

function element(tag, className, text) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

// Text the user must see exactly as the disk holds it, spaces and all.
function literal(text) {
  return element('span', 'literal', text);
}

const markClass = { '.': 'm-dot', 's': 'm-s', '-': 'm-dash', 'O': 'm-O', 'M': 'm-M', 'S': 'm-S', 'E': 'm-E', '!': 'm-bang' };
const markWords = { '.': 'read whole', 's': 'shorter than 256 bytes', '-': 'not found', '!': 'short or not found' };
// A file's letter in the map is its name's first.
const fileOfLetter = () => Object.fromEntries(tableNames.map((name) => [name[0], name]));
const legend = () => [['.', 'a sector of 256 bytes or more'], ['s', 'a shorter sector'], ['-', 'no sector found'],
  ...tableNames.map((name) => [name[0], name]), ['!', 'a sector of a file, short or not found']];

// d88info's map of a disk as a grid: a column per track (2 x cylinder + head), a row per
// sector 1 to 16, so that a whole disk fits the width of the page.
function drawMap(disk, parent) {
  const rows = disk.map;
  // d88info names the file whose extent holds each sector of disk A: the file of a "!" too.
  const owners = disk.mapFiles || [];
  const files = fileOfLetter();
  const figure = element('figure');
  figure.appendChild(element('figcaption', '', 'Sectors of disk ' + disk.index + ' (hover over a cell for its track, ' +
    'sector, file and state)'));
  figure.appendChild(element('div', 'axis', 'track 0 to ' + (rows.length - 1) + ' \u2192'));
  const frame = element('div', 'map-frame');
  frame.appendChild(element('div', 'axis sector', 'sector 1 (top) to 16'));
  const table = element('table', 'map');
  table.setAttribute('role', 'img');
  table.setAttribute('aria-label', 'Map of the sectors of disk ' + disk.index + ', ' + rows.length + ' tracks of 16 sectors');
  const header = table.insertRow();
  header.appendChild(element('th'));
  rows.forEach((row, track) => header.appendChild(element('th', '', track % 10 === 0 ? String(track) : '')));
  for (let sector = 0; sector < 16; sector++) {
    const line = table.insertRow();
    line.appendChild(element('th', '', String(sector + 1)));
    rows.forEach((row, track) => {
      const mark = row[sector];
      const cell = line.insertCell();
      cell.className = markClass[mark] || '';
      const file = files[owners[track] ? owners[track][sector] : ''];
      const state = files[mark] ? markWords['.'] : markWords[mark] || mark;
      cell.title = 'track ' + track + ', sector ' + (sector + 1) + ': ' + (file ? file + ', ' : '') + state;
    });
  }
  frame.appendChild(table);
  figure.appendChild(frame);
  const key = element('ul', 'legend');
  for (const [mark, meaning] of legend()) {
    const item = element('li');
    const swatch = element('i', markClass[mark]);
    swatch.setAttribute('aria-hidden', 'true');
    item.append(swatch, meaning);
    key.appendChild(item);
  }
  figure.appendChild(key);
  parent.appendChild(figure);
}

function showDisk(disk) {
  const box = element('section', 'disk');
  const title = element('h3');
  title.append('Disk ' + disk.index + ', label ', literal(disk.label), ': ');
  if (disk.diskA) title.append('disk A');
  else title.append('not disk A (', literal(disk.whyNotDiskA), ')');
  box.appendChild(title);
  if (disk.truncated) box.appendChild(element('p', 'facts', 'The file ends inside this disk.'));
  if (disk.writeProtected) box.appendChild(element('p', 'facts', 'The disk is marked write-protected.'));
  // Numbers for those who look for them, folded away from everyone else.
  const details = element('details', 'facts');
  details.appendChild(element('summary', '', 'Details of the disk'));
  details.appendChild(element('p', '', 'Offset ' + disk.offset + ', size ' + disk.size + ', media 0x' +
    disk.media.toString(16).toUpperCase().padStart(2, '0') + (disk.mediaName ? ' (' + disk.mediaName + ')' : '') +
    ', ' + disk.readableTracks + ' readable tracks'));
  box.appendChild(details);
  if (disk.diskA) {
    box.appendChild(element('p', 'facts', 'Files: ' + disk.files.map((f) => f.name + ' ' + f.state +
      (f.state === 'incomplete' ? ' (' + f.bytes + ' bytes)' : '')).join(', ')));
  }
  if (disk.map) drawMap(disk, box);
  $('#disks').appendChild(box);
  return box;
}

// Each disk A cuts its own set, into a directory of its own; its files and their zip are
// offered for download. Answers the names cut.
async function cutDisk(disk, box) {
  const directory = cutDirectory(disk.index);
  // d88cut's own words go to the log; which files it writes, d88info's JSON of the disk says.
  const cut = await run('d88cut', ['-d', String(disk.index), '-C', directory, '--', current.name],
    { directories: [directory], files: disk.files.map((file) => directory + '/' + file.name) });
  const files = {};
  for (const { name } of disk.files) {
    const bytes = cut.files[directory + '/' + name];
    if (bytes) files[name] = bytes;
  }
  current.cuts[disk.index] = files;
  const names = Object.keys(files);
  if (names.length > 0) {
    const downloads = element('p', 'downloads', 'Download: ');
    for (const name of names) downloadLink(name, files[name], downloads);
    downloadLink(stem(current.name) + '-disk' + disk.index + '.zip', fflate.zipSync(files, { level: 6 }), downloads, 'zip');
    box.insertBefore(downloads, box.querySelector('figure'));
  }
  return names;
}

// An input for each file of the table, each labelled with the file it replaces.
function showPutInputs() {
  const inputs = $('#put-files');
  inputs.textContent = '';
  for (const name of tableNames) {
    const label = element('label', '', name);
    label.htmlFor = 'put-' + name;
    const input = element('input');
    input.type = 'file';
    input.id = 'put-' + name;
    inputs.append(label, input);
  }
  $('#files-label').textContent = 'Or files named ' + tableNames.join(', ');
}

function imageSummary(image, cuts) {
  const more = image.moreDisks ? '; the file holds more than 64 disks, only the first 64 are read' : '';
  const indices = Object.keys(cuts);
  if (indices.length === 0) {
    const count = image.disks.length + ' disk' + (image.disks.length === 1 ? '' : 's');
    const why = image.disks.length === 1 ? ': ' + image.disks[0].whyNotDiskA : '';
    return ['This image holds ' + count + ', none of them disk A' + why + more, true];
  }
  const files = indices.reduce((sum, index) => sum + cuts[index].length, 0);
  const subject = indices.length === 1 ? 'Disk ' + indices[0] + ' is' : 'Disks ' + listed(indices) + ' are';
  if (files === 0) return [subject + ' disk A, but none of its files can be read' + more, true];
  let text = subject + ' disk A: ' + files + ' file' + (files === 1 ? '' : 's') + ' ready';
  const lost = indices.flatMap((index) => tableNames.filter((name) => !cuts[index].includes(name))
    .map((name) => name + (indices.length > 1 ? ' of disk ' + index : '')));
  if (lost.length > 0) text += '; ' + listed(lost) + ' cannot be read';
  return [text + more, false];
}

// The files in which the disk A's differ, as d88put would find them differ.
function differingFiles(indices) {
  const first = current.cuts[indices[0]];
  const same = (a, b) => a === b || (a && b && a.length === b.length && a.every((byte, at) => byte === b[at]));
  return tableNames.filter((name) => indices.some((index) => !same(current.cuts[index][name], first[name])));
}

// "Into" as the programs choose by default: every disk A when they agree on their files; when
// they differ, nothing chosen, and why, before the button is pressed.
function chooseInto(indices) {
  const into = $('#disk');
  if (indices.length > 1) {
    const differ = differingFiles(indices);
    if (differ.length === 0) {
      into.appendChild(new Option('every disk A (they hold the same files)', ''));
    } else {
      const none = new Option('choose a disk', '');
      none.disabled = true;
      into.appendChild(none);
      sayAtPut('Disks ' + listed(indices) + ' hold different ' + listed(differ) +
        ': choose one disk, or all of them, before putting', false);
    }
  }
  for (const index of indices) into.appendChild(new Option('disk ' + index, index));
  if (indices.length > 1) into.appendChild(new Option('all disk A\'s', 'all'));
  into.selectedIndex = 0;
}

async function openImage(file) {
  forget();
  current = { name: file.name, disks: [], cuts: {}, urls: [] };
  say('Reading ' + file.name + ' ...');
  // The file itself goes to the worker, which reads it once: the page keeps no copy.
  await ask('image', { name: file.name, file });
  // "--" before every name the user gave: an image may be called -x.d88 or --help.
  await run('d88info', ['--', file.name]);
  const report = await run('d88info', ['--json', '--map', '--', file.name], { quiet: true });
  const facts = parsed(report.stdout);
  const image = facts && facts.images ? facts.images[0] : null;
  if (!image) return say('d88info could not report on ' + file.name, true);
  if (image.error) return say('This image cannot be read: ' + image.error, true);
  if (image.notD88 !== undefined) {
    $('#disks').appendChild(element('p', '', file.name + ' holds no disks: it is not a D88 image.'));
    return say('This is not a D88 image: ' + image.notD88, true);
  }
  current.disks = image.disks;
  const diskA = image.disks.find((disk) => disk.diskA);
  if (diskA) {
    tableNames = diskA.files.map((entry) => entry.name);
    showPutInputs();
  }
  const cuts = {};
  for (const disk of image.disks) {
    const box = showDisk(disk);
    if (disk.diskA) cuts[disk.index] = await cutDisk(disk, box);
    await nextTurn();  // the page draws and answers between disks
  }
  chooseInto(Object.keys(cuts));
  $('#put').disabled = Object.keys(cuts).length === 0;
  say(...imageSummary(image, cuts));
}

// ---- Putting files back.

// Fills the put inputs from files named exactly as the files of disk A.
function takeFilesByName() {
  const taken = [];
  const others = [];
  for (const file of $('#files').files) {
    if (!tableNames.includes(file.name)) {
      others.push(file.name);
      continue;
    }
    const transfer = new DataTransfer();
    transfer.items.add(file);
    $('#put-' + file.name).files = transfer.files;
    taken.push(file.name);
  }
  if (taken.length === 0 && others.length === 0) return sayAtPut('');
  if (others.length === 0) return sayAtPut('Ready to put ' + listed(taken));
  sayAtPut((taken.length ? 'Ready to put ' + listed(taken) + '. ' : '') + listed(others) +
    (others.length === 1 ? ' is' : ' are') + ' not named ' + listed(tableNames, ' or ') + ': choose ' +
    (others.length === 1 ? 'it' : 'each') + ' beside the file it replaces', true);
}

const hex = (byte) => byte.toString(16).padStart(2, '0');

// The first differences between a disk's file and the one put, and how many bytes differ.
function differences(before, after) {
  let count = 0;
  const first = [];
  for (let at = 0; at < after.length; at++) {
    if (before && before[at] === after[at]) continue;
    count++;
    if (first.length < 4) {
      first.push('0x' + at.toString(16).padStart(4, '0') + ': ' + (before ? hex(before[at]) : '??') + ' \u2192 ' + hex(after[at]));
    }
  }
  return { count, first };
}

// A row per disk and file put: unchanged, or how many bytes changed and where first, with the
// SHA-1 of the disk's file before and after, as d88info digests them.
async function showChanges(put, given, output, patched) {
  const report = await run('d88info', ['--json', '--', output], { inputs: { [output]: patched }, quiet: true });
  let after = [];
  try { after = JSON.parse(utf8.decode(report.stdout)).images[0].disks; } catch (notJson) { /* no digests after */ }
  const table = $('#changes');
  table.textContent = '';
  table.createCaption().textContent = 'What changed';
  const head = table.createTHead().insertRow();
  for (const title of ['Disk', 'File', 'Change', 'SHA-1 before', 'SHA-1 after']) {
    const cell = element('th', '', title);
    cell.scope = 'col';
    head.appendChild(cell);
  }
  const body = table.createTBody();
  for (const { index: disk, files } of put.document.disks) for (const { name, outcome } of files) {
    const written = outcome === 'written';
    const sha1 = (disks) => ((disks[disk] && disks[disk].files || []).find((f) => f.name === name) || {}).sha1 || '';
    let change = 'unchanged';
    if (written) {
      const found = differences(current.cuts[disk] && current.cuts[disk][name], given[name]);
      change = found.count + ' byte' + (found.count === 1 ? '' : 's') + ' changed: ' + found.first.join(', ') +
        (found.count > found.first.length ? ', ...' : '');
    }
    const row = body.insertRow();
    row.className = written ? 'changed' : 'unchanged';
    for (const text of [String(disk), name, change, sha1(current.disks), sha1(after)]) {
      row.insertCell().appendChild(element('code', '', text));
    }
  }
  table.hidden = false;
}

// "MAIN and SUB into disks 0 and 1", or that every file was unchanged, from d88put's JSON.
function whatChanged(report) {
  const names = new Set();
  const disks = [];
  for (const disk of report.disks) {
    const written = disk.files.filter((file) => file.outcome === 'written').map((file) => file.name);
    written.forEach((name) => names.add(name));
    if (written.length > 0) disks.push(disk.index);
  }
  if (disks.length === 0) return 'nothing: every file holds these bytes already';
  const files = tableNames.filter((name) => names.has(name));
  return listed(files) + ' into ' + (disks.length === 1 ? 'disk ' : 'disks ') + listed(disks);
}

async function putFiles() {
  if (!current) return;
  shownNames = {};
  $('#patched-link').textContent = '';
  $('#changes').hidden = true;
  const inputs = {};
  const given = {};
  const names = [];
  for (const name of tableNames) {
    const file = $('#put-' + name).files[0];
    if (!file) continue;
    given[name] = new Uint8Array(await file.arrayBuffer());
    inputs[changedDirectory + '/' + name] = given[name];
    shownNames[changedDirectory + '/' + name] = file.name;
    // NAME=FILE: the file's own name, whatever it is, never reaches the program.
    names.push(name + '=' + changedDirectory + '/' + name);
  }
  if (names.length === 0) return sayAtPut('Choose a changed file for ' + listed(tableNames, ' or ') + ' first', true);
  const downloadName = stem(current.name) + '-patched.d88';
  const output = patchedDirectory + '/' + downloadName;
  const into = $('#disk').value === '' ? [] : ['-d', $('#disk').value];
  const put = await run('d88put', ['--json', ...into, '-o', output, '--', current.name, ...names],
    { inputs, directories: [patchedDirectory], files: [output], json: true });
  const patched = put.files[output];
  const refusal = put.document && put.document.error;
  if (refusal) return sayAtPut(withoutFolders(refusal.message), true);
  if (put.status !== 0 || !patched || !put.document) return sayAtPut('d88put wrote nothing', true);
  if (!put.document.changes) {
    await showChanges(put, given, output, patched);
    return sayAtPut('Nothing to put: the disk already holds these very files', false);
  }
  const link = downloadLink(downloadName, patched, $('#patched-link'));
  link.id = 'patched';
  $('#patched-link').prepend('Patched image: ');
  await showChanges(put, given, output, patched);
  sayAtPut('Put ' + whatChanged(put.document) + '; ' + downloadName + ' is downloading');
  link.click();
}

// ---- Every action waits for the one before it: a choice made while a program runs is queued
// and never lost.

// The root element's data-idle says "true" once every queued action is done, for scripts
// that drive the page.
let queue = Promise.resolve();
let pending = 0;
document.documentElement.dataset.idle = 'true';
function enqueue(action) {
  pending++;
  document.documentElement.dataset.idle = 'false';
  const queuedIn = generation;
  queue = queue.then(() => {
    if (queuedIn !== generation) throw new Dropped();
    actionGeneration = queuedIn;
    return action();
  }).catch((error) => {
    if (error instanceof Dropped) return logLine('page', 'stopped the work on the previous image');
    const message = String(error && error.message || error);
    logLine('page', 'page error: ' + message);
    say('The page failed: ' + message, true);
  }).finally(() => {
    pending--;
    document.documentElement.dataset.idle = String(pending === 0);
  });
  return queue;
}

// A new image drops whatever the page still does for the one before.
function chooseImage(file) {
  dropOlderWork();
  enqueue(() => openImage(file));
}

$('#image').addEventListener('change', (event) => {
  const file = event.target.files[0];
  if (file) chooseImage(file);
});
$('#files').addEventListener('change', () => enqueue(takeFilesByName));
$('#put').addEventListener('click', () => enqueue(putFiles));
const drop = $('#drop');
drop.addEventListener('dragover', (event) => { event.preventDefault(); drop.classList.add('over'); });
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  const file = event.dataTransfer.files[0];
  if (file) chooseImage(file);
});
window.addEventListener('error', (event) => logLine('page', 'page error: ' + event.message));
window.addEventListener('unhandledrejection', (event) => logLine('page', 'page error: ' + event.reason));
