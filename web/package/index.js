// The package as a library under Node.js: startEngine() runs the engine as a child process (the
// package's own velloric.js under this Node.js) and hands back an object to send lines to and hear
// lines from, with promise helpers for the usual exchanges. The host process stays what it is: the
// engine has its own standard input and output, and ends with quit() or when the host does.
'use strict';
const { spawn } = require('child_process');
const { EventEmitter } = require('events');
const path = require('path');
const readline = require('readline');

const LOADER = path.join(__dirname, 'velloric.js');

// The keys of an info line followed by one number.
const NUMBERS = new Set(['depth', 'seldepth', 'multipv', 'nodes', 'nps', 'hashfull', 'tbhits', 'time', 'currmovenumber',
                         'cpuload']);

// An "info" line as an object: numbers as numbers, score as {cp} or {mate} (with bound 'lower' or
// 'upper' when the line says so), wdl as three numbers, pv as a list of moves, string as its text.
// A line that is not an info line gives null.
function parseInfo(line) {
  const words = String(line).trim().split(/\s+/);
  if (words[0] !== 'info') return null;
  const info = {};
  for (let i = 1; i < words.length; i++) {
    const key = words[i];
    if (key === 'string') {
      info.string = words.slice(i + 1).join(' ');
      break;
    }
    if (key === 'pv' || key === 'refutation') {
      info[key] = words.slice(i + 1);
      break;
    }
    if (key === 'score') {
      const score = {};
      for (; words[i + 1] === 'cp' || words[i + 1] === 'mate'; i += 2) score[words[i + 1]] = Number(words[i + 2]);
      if (words[i + 1] === 'lowerbound' || words[i + 1] === 'upperbound') score.bound = words[++i].slice(0, 5);
      info.score = score;
    } else if (key === 'wdl') {
      info.wdl = words.slice(i + 1, i + 4).map(Number);
      i += 3;
    } else if (NUMBERS.has(key)) {
      info[key] = Number(words[++i]);
    } else if (i + 1 < words.length) {
      info[key] = words[++i];
    }
  }
  return info;
}

class Engine extends EventEmitter {
  constructor(options) {
    super();
    const env = { ...process.env };
    if (options.program) env.VELLORIC_PROGRAM = options.program;
    else delete env.VELLORIC_PROGRAM;
    this.status = undefined;  // the exit status, once the engine has ended
    this._waiters = [];       // {match(line) -> done, reject}, first come first served
    this._searches = Promise.resolve();
    this._stderr = '';
    this._child = spawn(process.execPath, [LOADER], { stdio: ['pipe', 'pipe', 'pipe'], env });
    readline.createInterface({ input: this._child.stdout }).on('line', (line) => this._hear(line));
    this._child.stderr.setEncoding('utf8');
    this._child.stderr.on('data', (text) => { this._stderr = (this._stderr + text).slice(-2000); });
    // A line written after the engine ended has nowhere to go: the exit below says so.
    this._child.stdin.on('error', () => {});
    this._child.on('error', (error) => this._end(null, error.message));
    this._child.on('exit', (code, signal) => this._end(code === null ? signal : code));
  }

  // Sends one command line. A line break inside would make it two commands, so it is refused.
  send(line) {
    if (typeof line !== 'string') throw new TypeError('send() takes one line of text');
    if (/[\r\n]/.test(line)) throw new TypeError('send() takes one line, without line breaks: ' + JSON.stringify(line));
    if (this.status !== undefined) throw new Error('the engine has ended (status ' + this.status + ')');
    this._child.stdin.write(line + '\n');
  }

  // Resolves at the first line after now for which match(line) is true; rejects with what
  // match throws.
  waitFor(match) {
    return new Promise((resolve, reject) => {
      if (this.status !== undefined) return reject(this._endError());
      const test = (line) => {
        try {
          return match(line) && (resolve(line), true);
        } catch (error) {
          reject(error);
          return true;
        }
      };
      this._waiters.push({ match: test, reject });
    });
  }

  // Sends "isready" and resolves at "readyok": the commands sent before are then carried out.
  ready() {
    const readyok = this.waitFor((line) => line === 'readyok');
    this.send('isready');
    return readyok;
  }

  // Options by name, as "setoption" lines; resolves once the engine has taken them.
  setOptions(options) {
    for (const [name, value] of Object.entries(options)) this.send(`setoption name ${name} value ${value}`);
    return this.ready();
  }

  // One search: "position POSITION" (when given: 'startpos', 'startpos moves e2e4', 'fen ...'),
  // then "go GO" ('depth 12', 'movetime 1000', 'infinite' to be ended by stop()). Resolves at its
  // "bestmove" with {bestmove, ponder, info, lines}: info is the last info line with a pv of the
  // first line (parsed), lines every line of the search. onInfo hears each parsed info line. A
  // search asked for while another runs waits for it.
  search({ position, go, onInfo } = {}) {
    if (typeof go !== 'string') return Promise.reject(new TypeError("search() needs go, e.g. {go: 'depth 12'}"));
    if (/[\r\n]/.test(go + (position === undefined ? '' : position)))
      return Promise.reject(new TypeError('search() takes position and go without line breaks'));
    const run = () => {
      const lines = [];
      let info = null, failure = null;
      const done = this.waitFor((line) => {
        lines.push(line);
        const parsed = parseInfo(line);
        if (parsed) {
          if (parsed.pv && (parsed.multipv || 1) === 1) info = parsed;
          // What the listener throws fails the search once its "bestmove" has come, so that the
          // next search does not take this one's answer.
          if (onInfo && !failure) {
            try {
              onInfo(parsed);
            } catch (error) {
              failure = error;
            }
          }
        }
        return line.startsWith('bestmove');
      }).then((line) => {
        if (failure) throw failure;
        const words = line.split(/\s+/);
        const at = words.indexOf('ponder');
        return { bestmove: words[1], ponder: at > 0 ? words[at + 1] : null, info, lines };
      });
      if (position !== undefined) this.send('position ' + position);
      this.send('go ' + go);
      return done;
    };
    const result = this._searches.then(run, run);
    this._searches = result.catch(() => {});
    return result;
  }

  // Ends the running search: its search() resolves with the best move found so far.
  stop() {
    this.send('stop');
  }

  // Sends "quit" and resolves with the exit status once the engine has ended.
  quit() {
    if (this.status !== undefined) return Promise.resolve(this.status);
    const ended = new Promise((resolve) => this.once('exit', resolve));
    this.send('quit');
    this._child.stdin.end();
    return ended;
  }

  _hear(line) {
    this.emit('line', line);
    const at = this._waiters.findIndex((waiter) => waiter.match(line));
    if (at >= 0) this._waiters.splice(at, 1);
  }

  _endError() {
    const said = this._stderr.trim();
    return new Error('the engine has ended (status ' + this.status + ')' + (said ? ': ' + said : ''));
  }

  _end(status, why) {
    if (this.status !== undefined) return;
    this.status = status;
    if (why) this._stderr += why;
    const error = this._endError();
    for (const waiter of this._waiters.splice(0)) waiter.reject(error);
    this.emit('exit', status);
  }
}

// Starts an engine. options.program: 'threads' (the default under Node.js) or 'plain'.
function startEngine(options = {}) {
  return new Engine(options);
}

module.exports = { startEngine, parseInfo, Engine };
