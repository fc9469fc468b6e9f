// Velloric in WebAssembly. In a page: new Worker('velloric.js'), then worker.postMessage('uci')
// sends a line and each line of the engine arrives as one message. Under Node.js:
// node velloric.js [bench ...] is a UCI program on standard input and output.
//
// Two programs sit beside this file: velloric-threads (shared memory, a thread per search thread),
// taken where the page is cross-origin isolated, and velloric-plain (one thread) everywhere
// else. The first line in a worker says which was taken. The worker's URL may end in #plain or
// #threads to ask for one; under Node.js, VELLORIC_PROGRAM=plain or threads does the same. A query
// ?arguments=bench+13 is the program's command line.
(function () {
  var isNode = typeof process == 'object' && typeof process.versions == 'object' &&
               typeof process.versions.node == 'string' && typeof importScripts != 'function';
  var wanted, kind, why;
  if (isNode) {
    wanted = process.env.VELLORIC_PROGRAM;
    kind = wanted == 'plain' ? 'plain' : 'threads';
    var path = require('path');
    var main = path.join(__dirname, 'velloric-' + kind + '.js');
    // Read here: Emscripten's own loading would try fetch() on a file path under Node.js 18 on.
    var binary = require('fs').readFileSync(path.join(__dirname, 'velloric-' + kind + '.wasm'));
    globalThis.VELLORIC_MODULE = {velloricProgram: kind, wasmBinary: binary};
    require(main);
    return;
  }
  wanted = self.location.hash.slice(1);
  var shared = typeof SharedArrayBuffer == 'function' && self.crossOriginIsolated === true;
  if (wanted == 'plain') {
    kind = 'plain';
    why = 'asked for';
  } else if (shared) {
    kind = 'threads';
    why = 'shared memory available';
  } else {
    kind = 'plain';
    why = 'one thread: this page is not cross-origin isolated, so the browser gives no shared memory';
  }
  var base = self.location.href.replace(/[#?].*$/, '').replace(/[^/]*$/, '');
  var main = base + 'velloric-' + kind + '.js';
  self.Module = {mainScriptUrlOrBlob: main, velloricProgram: kind};
  // ?arguments=bench+13 gives the program a command line, as under Node.js.
  var given = new URLSearchParams(self.location.search).get('arguments');
  if (given) self.Module.arguments = given.split(' ').filter(Boolean);
  postMessage('info string program velloric-' + kind + ' (' + why + ')');
  importScripts(main);
})();
