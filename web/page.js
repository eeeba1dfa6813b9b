// The page is a view over the three programs: it writes the user's files into a program's
// in-memory file system, runs the program with its real arguments, and shows what it printed
// and the files it wrote. Every decision about the image is the programs' own.
'use strict';

const programs = { d88cut: create_d88cut, d88info: create_d88info, d88put: create_d88put };
const tableNames = ['OP', 'MAIN', 'SUB', 'ED'];
const shiftJis = new TextDecoder('shift_jis');
const utf8 = new TextDecoder('utf-8');
const $ = (selector) => document.querySelector(selector);

// Every action waits for the one before it: a choice made while a program runs, or while the
// WebAssembly is still starting, is queued and never lost.
let queue = Promise.resolve();
function enqueue(action) {
  queue = queue.then(action).catch((error) => logLine('page', 'page error: ' + (error && error.message || error)));
  return queue;
}

function logLine(kind, text) {
  const line = document.createElement('div');
  line.className = kind;
  line.textContent = text;
  $('#log').appendChild(line);
  $('#log').scrollTop = $('#log').scrollHeight;
}

// The image lives alone in the working directory, under the user's name for it; everything
// else the page writes lies outside it, under absolute paths, so no image name can meet them.
const home = '/work/image';
const cutDirectory = (index) => '/work/cut/disk' + index;
const changedDirectory = '/work/changed';
const patchedDirectory = '/work/patched';

// Runs one program in a fresh instance: inputs is {path: bytes}, outputs the paths to read
// back. Answers its exit status, its standard output as bytes, and the output files found.
async function run(program, args, inputs, outputs) {
  const events = [];  // [stream, byte] in the order the program wrote them
  let status = null;
  const instance = await programs[program]({
    noInitialRun: true,
    preRun: [(module) => module.FS.init(null, (b) => events.push(['out', b]), (b) => events.push(['err', b]))],
    print: () => {},
    printErr: () => {},
    quit: (code) => { status = code; },
    onExit: (code) => { status = code; },
  });
  const fs = instance.FS;
  fs.mkdirTree(home);
  fs.chdir(home);
  for (const [path, bytes] of Object.entries(inputs)) {
    const slash = path.lastIndexOf('/');
    if (slash > 0) fs.mkdirTree(path.slice(0, slash));
    fs.writeFile(path, bytes);
  }
  for (const path of outputs.directories || []) fs.mkdirTree(path);
  logLine('cmd', '$ ' + [program, ...args].join(' '));
  try {
    const answered = instance.callMain(args);
    if (status === null) status = answered;
  } catch (error) {
    if (status === null) status = typeof (error && error.status) === 'number' ? error.status : 1;
  }
  showOutput(events);
  logLine('page', program + ' exited with ' + status);
  const files = {};
  for (const path of outputs.files || []) {
    try { files[path] = fs.readFile(path); } catch (missing) { /* not written: the program said why */ }
  }
  const stdout = new Uint8Array(events.filter((e) => e[0] === 'out').map((e) => e[1]));
  return { status, stdout, files };
}

// The programs' bytes in the log, in order: each stretch of one stream decoded from Shift_JIS,
// as a Japanese Windows console would show them.
function showOutput(events) {
  let start = 0;
  for (let i = 1; i <= events.length; i++) {
    if (i < events.length && events[i][0] === events[start][0]) continue;
    const bytes = new Uint8Array(events.slice(start, i).map((e) => e[1]));
    for (const line of shiftJis.decode(bytes).replace(/\n$/, '').split('\n')) logLine(events[start][0], line);
    start = i;
  }
}

let current = null;  // {name, bytes, links: [object URLs]}

function forget() {
  if (current) current.links.forEach((url) => URL.revokeObjectURL(url));
  $('#disks').textContent = '';
  $('#patched').textContent = '';
  $('#disk').textContent = '';
  $('#put').disabled = true;
}

function downloadLink(name, bytes, parent) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  current.links.push(url);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.textContent = name;
  parent.appendChild(link);
  return link;
}

const markClass = { '.': 'm-dot', 's': 'm-s', '-': 'm-dash', 'O': 'm-O', 'M': 'm-M', 'S': 'm-S', 'E': 'm-E', '!': 'm-bang' };
const legend = [['.', '256 bytes or more'], ['s', 'shorter'], ['-', 'not found'], ['O', 'OP'], ['M', 'MAIN'],
  ['S', 'SUB'], ['E', 'ED'], ['!', 'a file\'s sector short or not found']];

// d88info's map of a disk as a grid: a column per track (2 x cylinder + head), a row per
// sector 1 to 16, so that a whole disk fits the width of the page.
function drawMap(rows, parent) {
  const table = document.createElement('table');
  table.className = 'map';
  const header = table.insertRow();
  header.appendChild(document.createElement('th'));
  rows.forEach((row, track) => {
    const number = document.createElement('th');
    number.textContent = track % 10 === 0 ? track : '';
    header.appendChild(number);
  });
  for (let sector = 0; sector < 16; sector++) {
    const line = table.insertRow();
    const label = document.createElement('th');
    label.textContent = sector + 1;
    line.appendChild(label);
    rows.forEach((row, track) => {
      const cell = line.insertCell();
      cell.className = markClass[row[sector]] || '';
      cell.title = 'track ' + track + ' sector ' + (sector + 1) + ': ' + row[sector];
    });
  }
  parent.appendChild(table);
  const key = document.createElement('div');
  key.className = 'legend';
  for (const [mark, meaning] of legend) {
    const item = document.createElement('span');
    item.innerHTML = '<i class="' + markClass[mark] + '"></i>';
    item.append(mark + ' ' + meaning);
    key.appendChild(item);
  }
  parent.appendChild(key);
}

function showDisk(disk) {
  const box = document.createElement('div');
  box.className = 'disk';
  const title = document.createElement('h3');
  title.textContent = 'disk ' + disk.index + ': label "' + disk.label + '", ' +
    (disk.diskA ? 'disk A' : 'not disk A (' + disk.whyNotDiskA + ')');
  box.appendChild(title);
  const facts = document.createElement('div');
  facts.className = 'facts';
  facts.textContent = 'offset ' + disk.offset + ', size ' + disk.size + ', media 0x' +
    disk.media.toString(16).toUpperCase().padStart(2, '0') + (disk.mediaName ? ' (' + disk.mediaName + ')' : '') +
    ', ' + disk.readableTracks + ' readable tracks' + (disk.truncated ? ', file ends inside this disk' : '');
  box.appendChild(facts);
  if (disk.diskA) {
    const files = document.createElement('div');
    files.className = 'facts';
    files.textContent = 'files: ' + disk.files.map((f) => f.name + ' ' + f.state +
      (f.state === 'incomplete' ? ' (' + f.bytes + ' bytes)' : '')).join(', ');
    box.appendChild(files);
    drawMap(disk.map, box);
  }
  $('#disks').appendChild(box);
  return box;
}

async function openImage(file) {
  forget();
  const bytes = new Uint8Array(await file.arrayBuffer());
  current = { name: file.name, bytes, links: [] };
  const input = { [file.name]: bytes };
  // "--" before every name the user gave: an image may be called -x.d88 or --help.
  await run('d88info', ['--', file.name], input, {});
  const report = await run('d88info', ['--json', '--map', '--', file.name], input, {});
  let parsed;
  try { parsed = JSON.parse(utf8.decode(report.stdout)); } catch (notJson) { return; }
  const image = parsed.images[0];
  if (!image || !image.disks) return;
  for (const disk of image.disks) {
    const box = showDisk(disk);
    if (!disk.diskA) continue;
    // Each disk A cuts its own set, into a directory of its own.
    const directory = cutDirectory(disk.index);
    const cut = await run('d88cut', ['-d', String(disk.index), '-C', directory, '--', file.name], input,
      { directories: [directory], files: tableNames.map((name) => directory + '/' + name) });
    const downloads = document.createElement('div');
    downloads.className = 'downloads';
    downloads.append('download: ');
    for (const name of tableNames) {
      const cutFile = cut.files[directory + '/' + name];
      if (cutFile) downloadLink(name, cutFile, downloads);
    }
    box.appendChild(downloads);
    const option = document.createElement('option');
    option.value = option.textContent = String(disk.index);
    $('#disk').appendChild(option);
  }
  $('#put').disabled = $('#disk').options.length === 0;
}

async function putFiles() {
  if (!current) return;
  const inputs = { [current.name]: current.bytes };
  const names = [];
  for (const file of $('#files').files) {
    if (!tableNames.includes(file.name)) {
      logLine('page', 'not put: ' + file.name + ' (a file to put is named OP, MAIN, SUB or ED)');
      continue;
    }
    inputs[changedDirectory + '/' + file.name] = new Uint8Array(await file.arrayBuffer());
    names.push(file.name);
  }
  if (names.length === 0) {
    logLine('page', 'choose OP, MAIN, SUB or ED to put');
    return;
  }
  const output = patchedDirectory + '/' + current.name;
  const put = await run('d88put', ['-d', $('#disk').value, '-C', changedDirectory, '-o', output, '--', current.name, ...names],
    inputs, { directories: [patchedDirectory], files: [output] });
  $('#patched').textContent = '';
  if (put.status === 0 && put.files[output]) downloadLink(current.name, put.files[output], $('#patched'));
}

$('#image').addEventListener('change', (event) => {
  const file = event.target.files[0];
  if (file) enqueue(() => openImage(file));
});
$('#put').addEventListener('click', () => enqueue(putFiles));
const drop = $('#drop');
drop.addEventListener('dragover', (event) => { event.preventDefault(); drop.classList.add('over'); });
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  const file = event.dataTransfer.files[0];
  if (file) enqueue(() => openImage(file));
});
window.addEventListener('error', (event) => logLine('page', 'page error: ' + event.message));
window.addEventListener('unhandledrejection', (event) => logLine('page', 'page error: ' + event.reason));
