// The page's worker: runs the three programs off the page's thread, so that the page answers
// the user while a program works on any image. Each run is a fresh instance of the program with
// its own in-memory file system; the image is handed over once and written into each run.
'use strict';

const programs = { d88cut: create_d88cut, d88info: create_d88info, d88put: create_d88put };
// The image lives alone in the working directory, under the user's name for it.
const home = '/work/image';
let image = null;  // {name, bytes}

// request: {program, args, inputs: {path: bytes}, directories, files}; the image is written as
// home/name. Answers the exit status, the bytes the program wrote to its two streams with the
// stream of each (0 output, 1 error), and the output files found.
async function run(request) {
  const bytes = [];
  const streams = [];
  let status = null;
  const instance = await programs[request.program]({
    noInitialRun: true,
    preRun: [(module) => module.FS.init(null, (b) => { bytes.push(b); streams.push(0); },
      (b) => { bytes.push(b); streams.push(1); })],
    print: () => {},
    printErr: () => {},
    quit: (code) => { status = code; },
    onExit: (code) => { status = code; },
  });
  const fs = instance.FS;
  fs.mkdirTree(home);
  fs.chdir(home);
  if (image) fs.writeFile(home + '/' + image.name, image.bytes);
  for (const [path, data] of Object.entries(request.inputs || {})) {
    fs.mkdirTree(path.slice(0, path.lastIndexOf('/')));
    fs.writeFile(path, data);
  }
  for (const path of request.directories || []) fs.mkdirTree(path);
  try {
    const answered = instance.callMain(request.args);
    if (status === null) status = answered;
  } catch (error) {
    if (status === null) status = typeof (error && error.status) === 'number' ? error.status : 1;
  }
  const files = {};
  for (const path of request.files || []) {
    try { files[path] = fs.readFile(path); } catch (missing) { /* not written: the program said why */ }
  }
  return { status, bytes: new Uint8Array(bytes), streams: new Uint8Array(streams), files };
}

self.onmessage = async (event) => {
  const { id, kind, request } = event.data;
  try {
    if (kind === 'image') {
      image = request;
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
