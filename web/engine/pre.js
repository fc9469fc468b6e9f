// The JavaScript side of Velloric's WebAssembly programs (added before Emscripten's own code):
// in a Web Worker each message is a command line and each line the engine writes is one message
// (no line end); under Node.js the lines come from standard input and go to standard output.
// Lines that arrive before the runtime is ready wait here. A message {file, data} (a path and an
// ArrayBuffer) writes a file the engine can then open, such as an opening book; before the runtime
// is ready it waits in the same queue, so that it is written before the lines sent after it.
// Under Node.js the loader hands its settings over here: a script loaded with require() has a
// Module of its own.
if (typeof globalThis == 'object' && globalThis['VELLORIC_MODULE']) {
  Object.assign(Module, globalThis['VELLORIC_MODULE']);
  delete globalThis['VELLORIC_MODULE'];
}
if (!Module['ENVIRONMENT_IS_PTHREAD']) {
  (function () {
    var isNode = typeof process == 'object' && typeof process.versions == 'object' &&
                 typeof process.versions.node == 'string' && typeof importScripts != 'function';
    var waiting = [], ready = false, ended = false;

    function pushLine(line) {
      // Through the heap: ccall would copy the line onto the stack, which a long one (the moves of
      // a long game) overruns.
      var size = lengthBytesUTF8(line) + 1, at = _malloc(size);
      stringToUTF8(line, at, size);
      Module['ccall']('velloric_push_line', null, ['number'], [at]);
      _free(at);
      // The program without threads sleeps until a line comes.
      var wake = Module['velloricWake'];
      if (wake) { Module['velloricWake'] = null; wake(); }
    }
    function endInput() {
      Module['ccall']('velloric_end_input', null, [], []);
      var wake = Module['velloricWake'];
      if (wake) { Module['velloricWake'] = null; wake(); }
    }
    function take(item) {
      if (typeof item == 'function') item(); else pushLine(item);
    }
    function takeText(text) {
      var lines = String(text).split('\n');
      for (var i = 0; i < lines.length; i++) {
        var line = lines[i].replace(/\r$/, '');
        if (i == lines.length - 1 && line === '') break;  // after a final line end
        if (ready) pushLine(line); else waiting.push(line);
      }
    }
    Module['velloricSend'] = takeText;
    Module['onRuntimeInitialized'] = function () {
      ready = true;
      while (waiting.length) take(waiting.shift());
      if (ended) endInput();
    };

    if (isNode) {
      Module['print'] = function (line) { process.stdout.write(line + '\n'); };
      Module['printErr'] = function (line) { process.stderr.write(line + '\n'); };
      // The program ends when the engine does, though standard input is still open. The program
      // without threads also "returns" from main when it first sleeps (its stack saved for
      // later): that is no end.
      Module['quit'] = function (status, thrown) {
        if (typeof Asyncify == 'object' && Asyncify.currData) {
          process.exitCode = status;
          throw thrown;
        }
        process.exit(status);
      };
      // Paths mean what they mean to the user: the host's folders are mounted over the
      // program's own, and it starts in the current folder.
      Module['preRun'] = [function () {
        var fs = require('fs');
        // Every folder is mounted at its own path, so a link's target means here what it means
        // to the host. Emscripten's reading makes an absolute target relative to the mount's root,
        // which then resolves from the link's folder to another place (a linked folder of tables
        // held none).
        NODEFS.node_ops.readlink = function (node) {
          try {
            return fs.readlinkSync(NODEFS.realPath(node));
          } catch (e) {
            if (!e.code) throw e;
            throw new FS.ErrnoError(NODEFS.convertNodeCode(e));
          }
        };
        fs.readdirSync('/').forEach(function (name) {
          if (name == 'dev' || name == 'proc' || name == 'sys') return;
          var where = '/' + name;
          try {
            if (!fs.statSync(where).isDirectory()) return;
            try { FS.mkdir(where); } catch (e) { /* the program's own /tmp or /home */ }
            FS.mount(NODEFS, {root: where}, where);
          } catch (e) { /* a folder the user may not read */ }
        });
        try { FS.chdir(process.cwd()); } catch (e) { /* a folder outside the mounts */ }
      }];
      var pending = '';
      process.stdin.setEncoding('utf8');
      process.stdin.on('data', function (chunk) {
        pending += chunk;
        var end = pending.lastIndexOf('\n');
        if (end < 0) return;
        takeText(pending.slice(0, end + 1));
        pending = pending.slice(end + 1);
      });
      process.stdin.on('end', function () {
        if (pending) takeText(pending + '\n');
        pending = '';
        ended = true;
        if (ready) endInput();
      });
    } else {
      Module['print'] = function (line) { postMessage(line); };
      Module['printErr'] = function (line) { console.error(line); };
      self.onmessage = function (event) {
        var data = event.data;
        if (typeof data == 'string') { takeText(data + '\n'); return; }
        if (data && typeof data.file == 'string' && data.data instanceof ArrayBuffer) {
          var write = function () {
            try {
              var slash = data.file.lastIndexOf('/');
              if (slash > 0) FS.mkdirTree(data.file.slice(0, slash));
              FS.writeFile(data.file, new Uint8Array(data.data));
            } catch (e) {
              postMessage('info string cannot write ' + data.file);
            }
          };
          if (ready) write(); else waiting.push(write);
        }
      };
    }
  })();
}
