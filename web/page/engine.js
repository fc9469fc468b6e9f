// The engine in a Web Worker (build-wasm/velloric.js, served under /engine/), one at a time.
//
// The engine reads one line at a time and answers a search's "stop" with its bestmove, which may
// arrive after the page has asked for the next search. So the page runs one job at a time: a
// search (position, go, its info lines, its bestmove) or a check (position, isready, the refusal
// if any). A job asked for while another runs waits; the running search is stopped and whatever
// it still says is dropped. Options are given between jobs, and only when they changed (a new
// Hash clears the table).
//
// A worker that fails (an error event, or no answer to "isready" within the watchdog's time) is
// replaced: the new one gets the options and the book again.

export function createEngine({ url, watchdogMs, log, onLine, onProgram, onRestart, onFailedStart }) {
  return {
    url, watchdogMs, log, onLine, onProgram, onRestart, onFailedStart,
    worker: null,
    program: null,      // velloric-threads or velloric-plain, from the loader's first line
    options: new Map(), // name -> the setoption line wanted
    given: new Map(),   // name -> the line this worker has
    readyWaiters: [],
    readyTimer: null,
    book: null,         // {path, data}: written again into a new worker
    job: null,          // the running job
    queue: [],          // the jobs waiting for it
  };
}

export function startWorker(engine) {
  const worker = new Worker(engine.url);
  engine.worker = worker;
  engine.program = null;
  engine.given.clear();
  worker.onmessage = (event) => receive(engine, worker, String(event.data));
  worker.onerror = (event) => {
    event.preventDefault();
    if (worker !== engine.worker) return;
    // A worker that never said a line did not load (its files missing): starting it again would
    // fail the same way.
    if (!engine.program) {
      clearTimeout(engine.readyTimer);
      engine.readyTimer = null;
      engine.onFailedStart(event.message || 'error');
    } else restartWorker(engine, 'the engine stopped (' + (event.message || 'error') + ')');
  };
  send(engine, 'uci');
  if (engine.book) worker.postMessage({ file: engine.book.path, data: engine.book.data.slice(0) });
  isReady(engine).catch(() => {});
}

export function restartWorker(engine, why) {
  const old = engine.worker;
  engine.worker = null;
  if (old) old.terminate();
  const waiters = engine.readyWaiters.splice(0);
  clearTimeout(engine.readyTimer);
  engine.readyTimer = null;
  for (const w of waiters) w.reject(new Error('engine restarted'));
  const dropped = [engine.job, ...engine.queue].filter(Boolean);
  engine.job = null;
  engine.queue = [];
  engine.program = null;  // jobs wait for the new worker's first line
  // The page first asks again for what it needs, so that the dropped jobs' ends change nothing.
  engine.onRestart(why);
  for (const job of dropped) job.onDone(null, true);
  startWorker(engine);
}

export function send(engine, line) {
  engine.log('> ' + line);
  engine.worker.postMessage(line);
}

export function writeFile(engine, path, data) {
  engine.book = { path, data };
  engine.worker.postMessage({ file: path, data: data.slice(0) });
}

// The option is given now if the engine is idle, else before the next job.
export function setOption(engine, name, value) {
  engine.options.set(name, `setoption name ${name} value ${value}`);
  if (!engine.job && engine.program) giveOptions(engine);
}

function giveOptions(engine) {
  for (const [name, line] of engine.options) {
    if (engine.given.get(name) === line) continue;
    engine.given.set(name, line);
    send(engine, line);
  }
}

export function isReady(engine) {
  return new Promise((resolve, reject) => {
    engine.readyWaiters.push({ resolve, reject });
    send(engine, 'isready');
    if (!engine.readyTimer) {
      engine.readyTimer = setTimeout(() => restartWorker(engine, 'the engine did not answer'), engine.watchdogMs);
    }
  });
}

// A search: {position, go, onInfo(line), onDone(bestmoveLine, stopped)}. A check: {position,
// check: true, onDone(refusal or null)}. A new job stops the running search and takes the place
// of the searches waiting; checks are never dropped. Returns the job, which stopJob() takes.
export function runJob(engine, job) {
  job.stopping = false;
  for (const waiting of engine.queue.filter((j) => !j.check)) waiting.onDone(null, true);
  engine.queue = engine.queue.filter((j) => j.check);
  engine.queue.push(job);
  if (engine.job) stopRunning(engine);
  else if (engine.program) beginNext(engine);
  return job;
}

// Stops the job if it runs (its bestmove then comes with stopped set), or drops it if it waits.
export function stopJob(engine, job) {
  if (!job) return;
  if (engine.queue.includes(job)) {
    engine.queue.splice(engine.queue.indexOf(job), 1);
    job.onDone(null, true);
  } else if (engine.job === job) {
    stopRunning(engine);
  }
}

function stopRunning(engine) {
  const job = engine.job;
  if (job.stopping || job.check) return;
  job.stopping = true;
  send(engine, 'stop');
}

function beginNext(engine) {
  const job = engine.queue.shift();
  if (!job) {
    giveOptions(engine);
    return;
  }
  engine.job = job;
  giveOptions(engine);
  send(engine, job.position);
  if (!job.check) {
    send(engine, job.go);
    return;
  }
  const worker = engine.worker;
  isReady(engine).then(() => {
    if (engine.worker === worker && engine.job === job) finish(engine, job.refusal || null, false);
  }, () => {});
}

function finish(engine, answer, stopped) {
  const job = engine.job;
  engine.job = null;
  beginNext(engine);
  job.onDone(answer, stopped);
}

function receive(engine, worker, line) {
  if (worker !== engine.worker) return;
  engine.log(line);
  if (line === 'readyok') {
    const waiter = engine.readyWaiters.shift();
    if (!engine.readyWaiters.length) {
      clearTimeout(engine.readyTimer);
      engine.readyTimer = null;
    }
    if (waiter) waiter.resolve();
  } else if (line.startsWith('info string program ')) {
    engine.program = line.slice(20).split(' ')[0];
    engine.onProgram(line.slice(20));
    if (!engine.job) beginNext(engine);
  }
  const job = engine.job;
  if (job && job.check) {
    if (line.startsWith('info string invalid fen')) {
      job.refusal = line.slice(24).trim();
      return;
    }
  } else if (job && line.startsWith('bestmove')) {
    finish(engine, line, job.stopping);
    return;
  } else if (job && !job.stopping && line.startsWith('info ')) {
    job.onInfo(line);
  }
  engine.onLine(line);
}
