// The page's worker: runs the three programs off the page's thread, so that the page answers
// the user while a program works on any image. It makes one instance of the programs' module
// for its whole life; the image is handed over once and lives in that instance's in-memory
// file system, where every run reads it. What a run writes is taken out and removed after it.
'use strict';

// The image lives alone in its folder, under the user's name for it; runs work under /work.
const work = '/work';
const home = work + '/image';
// The instance, made at the first need: a promise, so that runs asked for meanwhile wait for
// the one being made rather than make another.
let tools = null;
let instances = 0;
let image = null;  // the user's file: {name, file}
let imagePath = null;
// Where the running program's two streams go: each byte, with its stream (0 output, 1 error).
let sink = null;

function instance() {
  if (!tools) tools = makeInstance();
  return tools;
}

async function makeInstance() {
  const made = await create_d88tools({
    noInitialRun: true,
    preRun: [(module) => module.FS.init(null, (b) => { sink.bytes.push(b); sink.streams.push(0); },
      (b) => { sink.bytes.push(b); sink.streams.push(1); })],
    print: () => {},
    printErr: () => {},
  });
  instances++;
  made.FS.mkdirTree(home);
  imagePath = null;
  if (image) await loadImage(made.FS);
  return made;
}

// Keeps the image's bytes, owned by the file system, as the one copy the runs read.
async function loadImage(fs) {
  if (imagePath) fs.unlink(imagePath);
  imagePath = null;
  const bytes = new Uint8Array(await image.file.arrayBuffer());
  fs.writeFile(home + '/' + image.name, bytes, { canOwn: true });
  imagePath = home + '/' + image.name;
}

// Takes the user's file itself: the page makes no copy of it. An instance being made loads it.
async function setImage(request) {
  image = request;
  if (tools) await loadImage((await tools).FS);
  else await instance();
}

// Everything under /work but the image: what the last run wrote, and what it was given.
function removeRunFiles(fs, path) {
  for (const name of fs.readdir(path)) {
    if (name === '.' || name === '..') continue;
    const child = path + '/' + name;
    if (child === imagePath) continue;
    if (child === home) {
      removeRunFiles(fs, child);
    } else if (fs.isDir(fs.stat(child).mode)) {
      removeRunFiles(fs, child);
      fs.rmdir(child);
    } else {
      fs.unlink(child);
    }
  }
}

// request: {program, args, inputs: {path: bytes}, directories, files}, run in the image's
// folder. Answers the exit status, the bytes the program wrote to its two streams with the
// stream of each, the output files found, and how many instances this worker has made.
async function run(request) {
  const module = await instance();
  const fs = module.FS;
  fs.chdir(home);
  for (const [path, data] of Object.entries(request.inputs || {})) {
    fs.mkdirTree(path.slice(0, path.lastIndexOf('/')));
    fs.writeFile(path, data);
  }
  for (const path of request.directories || []) fs.mkdirTree(path);
  sink = { bytes: [], streams: [] };
  let status;
  try {
    // The first argument names the program; it sees its own name as argv[0].
    status = module.callMain([request.program, ...request.args]);
  } catch (error) {
    status = typeof (error && error.status) === 'number' ? error.status : 1;
    // Anything but an exit (a trap) leaves the instance unusable: the next run makes another.
    if (typeof (error && error.status) !== 'number') tools = null;
  }
  const files = {};
  for (const path of request.files || []) {
    try { files[path] = fs.readFile(path); } catch (missing) { /* not written: the program said why */ }
  }
  if (tools) {
    fs.chdir(work);
    removeRunFiles(fs, work);
  }
  const { bytes, streams } = sink;
  sink = null;
  return { status, bytes: new Uint8Array(bytes), streams: new Uint8Array(streams), files, instances };
}

self.onmessage = async (event) => {
  const { id, kind, request } = event.data;
  try {
    if (kind === 'image') {
      await setImage(request);
      self.postMessage({ id, result: null });
      return;
    }
    const result = await run(request);
    self.postMessage({ id, result }, [result.bytes.buffer, result.streams.buffer,
      ...Object.values(result.files).map((file) => file.buffer)]);
  } catch (error) {
    self.postMessage({ id, error: String(error && error.message || error) });
  }
};
