// The page: a game against Velloric on a clock, or analysis of a position or game, with the
// engine in a Web Worker (build-wasm/velloric.js, served under /engine/). Moves are checked by
// chess.js (Chess960 castles by chess960.js); the board is chessground.
import { Chessground } from '/vendor/chessground/dist/chessground.js';
import { Chess } from '/vendor/chess.js/chess.js';
import { readChess960Fen, castleDestinations, playCastle, noteMove } from './chess960.js';

const $ = (id) => document.getElementById(id);
const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const BOOK_PATH = '/books/book.bin';
// What the tests and the measurements read.
const probe = (window.velloric = { uciokAt: null, program: null, lines: [], restarts: 0, bestmoves: [] });
const query = new URLSearchParams(location.search);
// How long "isready" may go unanswered before the worker counts as dead (?watchdog=ms for tests).
const WATCHDOG_MS = Number(query.get('watchdog')) || 15000;

// ---- engine -------------------------------------------------------------------------------
// One worker at a time. A worker that fails (an error event, or no answer to "isready" within
// 15 s) is replaced: the new one gets the options again and the page says so.
const engine = {
  worker: null,
  onLine: null,       // the current user of the lines (play or analysis)
  options: new Map(), // setoption lines to give a new worker
  readyWaiters: [],
  readyTimer: null,
  book: null,         // the book file's bytes, written again into a new worker
};

function startWorker() {
  const hash = query.get('program');  // ?program=plain asks for the program without threads
  const worker = new Worker('/engine/velloric.js' + (hash ? '#' + hash : ''));
  engine.worker = worker;
  worker.onmessage = (event) => receive(worker, String(event.data));
  worker.onerror = (event) => {
    event.preventDefault();
    if (worker === engine.worker) restartWorker('the engine stopped (' + (event.message || 'error') + ')');
  };
  send('uci');
  if (engine.book) worker.postMessage({ file: BOOK_PATH, data: engine.book.slice(0) });
  for (const line of engine.options.values()) send(line);
  isReady().catch(() => {});
}

function restartWorker(why) {
  const old = engine.worker;
  engine.worker = null;
  if (old) old.terminate();
  probe.restarts++;
  notice(why + '; it was started again.', 'error');
  const waiters = engine.readyWaiters.splice(0);
  clearTimeout(engine.readyTimer);
  engine.readyTimer = null;
  for (const w of waiters) w.reject(new Error('engine restarted'));
  searchEnded();
  startWorker();
}

function send(line) {
  log('> ' + line);
  engine.worker.postMessage(line);
}

function setOption(name, value) {
  const line = `setoption name ${name} value ${value}`;
  engine.options.set(name, line);
  send(line);
}

function isReady() {
  return new Promise((resolve, reject) => {
    engine.readyWaiters.push({ resolve, reject });
    send('isready');
    if (!engine.readyTimer) {
      engine.readyTimer = setTimeout(() => restartWorker('the engine did not answer'), WATCHDOG_MS);
    }
  });
}

function receive(worker, line) {
  if (worker !== engine.worker) return;
  log(line);
  if (line === 'uciok') {
    if (probe.uciokAt === null) {
      probe.uciokAt = performance.now();
      status(`${probe.program || 'engine'} ready (uciok ${Math.round(probe.uciokAt)} ms after the page opened)`);
    }
  } else if (line === 'readyok') {
    const waiter = engine.readyWaiters.shift();
    if (!engine.readyWaiters.length) {
      clearTimeout(engine.readyTimer);
      engine.readyTimer = null;
    }
    if (waiter) waiter.resolve();
  } else if (line.startsWith('info string program ')) {
    probe.program = line.slice(20).split(' ')[0];
    if (probe.program === 'velloric-plain' && !crossOriginIsolated) {
      notice('This browser gives this page no shared memory (it is not cross-origin isolated), so the engine runs on one thread.');
    }
    status(line.slice(20));
  } else if (line.startsWith('info string ') && /invalid|cannot|not a|refused|no book|not found/i.test(line)) {
    notice('The engine refused: ' + line.slice(12), 'error');
  }
  if (engine.onLine) engine.onLine(line);
}

// ---- the game on the board ----------------------------------------------------------------
let chess = new Chess();       // the position; in a Chess960 game without castling rights
let startFen = START;          // the start as the engine gets it
let record = [];               // the moves played: {san, uci, from, to}
let rights960 = null;          // a Chess960 game's castling rights (chess960.js), or null
let mode = 'play';
const board = Chessground($('board'), {
  fen: START,
  movable: { free: false, color: 'white', showDests: true, events: { after: userMoved } },
  premovable: { enabled: false },
  highlight: { lastMove: true, check: true },
  animation: { duration: 150 },
});

function destinations() {
  const dests = new Map();
  for (const m of chess.moves({ verbose: true })) {
    if (!dests.has(m.from)) dests.set(m.from, []);
    dests.get(m.from).push(m.to);
  }
  if (rights960) {
    for (const [from, to] of castleDestinations(chess, rights960)) dests.set(from, [...(dests.get(from) || []), ...to]);
  }
  return dests;
}

function turnColor() { return chess.turn() === 'w' ? 'white' : 'black'; }

function showPosition(lastMove) {
  const userColor = mode === 'play' ? game.userColor : turnColor();
  const canMove = mode === 'analyse' || (game.running && turnColor() === game.userColor);
  board.set({
    fen: chess.fen(),
    turnColor: turnColor(),
    check: chess.inCheck(),
    lastMove,
    orientation: mode === 'play' ? game.userColor : board.state.orientation,
    movable: { color: canMove ? userColor : undefined, dests: canMove ? destinations() : new Map() },
  });
  const history = record.map((m) => m.san);
  const first = Number(startFen.split(' ')[5] || 1);
  const blackFirst = startFen.split(' ')[1] === 'b';
  let text = '';
  history.forEach((san, i) => {
    const ply = i + (blackFirst ? 1 : 0);
    if (ply % 2 === 0) text += `${first + ply / 2}. `;
    else if (i === 0) text += `${first}... `;
    text += san + ' ';
  });
  $('moves').textContent = text.trim();
}

function uciMoves() {
  return record.map((m) => m.uci);
}

function positionCommand() {
  const moves = uciMoves();
  const base = startFen === START ? 'position startpos' : `position fen ${startFen}`;
  return moves.length ? `${base} moves ${moves.join(' ')}` : base;
}

// Plays a move of the position (a castle of a Chess960 game as the king onto its rook); throws if
// it is not legal.
function playMove(from, to, promotion) {
  if (rights960) {
    const castled = playCastle(chess, rights960, from, to);
    if (castled) {
      chess = castled.chess;
      record.push(castled.move);
      return castled.move;
    }
  }
  const move = chess.move({ from, to, promotion });
  if (rights960) noteMove(rights960, move);
  const played = { san: move.san, uci: move.from + move.to + (move.promotion || ''), from: move.from, to: move.to };
  record.push(played);
  return played;
}

// A new start: a FEN chess.js reads, or a Chess960 FEN whose castling field names rook files.
function startPosition(fen) {
  startFen = fen;
  record = [];
  rights960 = null;
  try {
    chess = new Chess(fen);
    return;
  } catch (e) {
    const c960 = readChess960Fen(fen);
    if (!c960) throw e;
    chess = new Chess(c960.fen);
    rights960 = c960.rights;
  }
}

function userMoved(from, to) {
  const piece = chess.get(from);
  const promotion = piece && piece.type === 'p' && (to[1] === '8' || to[1] === '1') ? 'q' : undefined;
  let move;
  try {
    move = playMove(from, to, promotion);
  } catch (e) {
    showPosition();
    return;
  }
  showPosition([move.from, move.to]);
  if (mode === 'play') afterUserMove();
  else if (analysis.running) analyse();
}

// ---- play ---------------------------------------------------------------------------------
const game = { running: false, userColor: 'white', clock: { white: 0, black: 0 }, increment: 0,
               tickAt: 0, timer: null, thinking: false };

function fillStrengths() {
  const select = $('strength');
  select.add(new Option('Full strength', 'full'));
  for (let elo = 2400; elo >= 1000; elo -= 200) select.add(new Option(`Elo ${elo}`, String(elo)));
  for (const level of [15, 10, 5, 0]) select.add(new Option(`Skill Level ${level}`, 'skill ' + level));
  select.value = '1600';
}

function chess960Fen() {
  // A random one of the 960 starts: bishops on squares of both colours, the king between the
  // rooks; the castling rights name the rooks' files (Shredder-FEN).
  const rank = Array(8).fill(null);
  const free = () => rank.map((p, i) => (p ? -1 : i)).filter((i) => i >= 0);
  const pick = (list) => list[Math.floor(Math.random() * list.length)];
  rank[pick([0, 2, 4, 6])] = 'b';
  rank[pick([1, 3, 5, 7])] = 'b';
  rank[pick(free())] = 'q';
  rank[pick(free())] = 'n';
  rank[pick(free())] = 'n';
  const [a, b, c] = free();
  rank[a] = 'r'; rank[b] = 'k'; rank[c] = 'r';
  const black = rank.join('');
  const files = `${'abcdefgh'[c]}${'abcdefgh'[a]}`;
  return `${black}/pppppppp/8/8/8/8/PPPPPPPP/${black.toUpperCase()} w ${files.toUpperCase()}${files} - 0 1`;
}

async function newGame() {
  stopAnalysis();
  stopClock();
  game.userColor = $('side').value;
  const minutes = Math.max(1, Number($('minutes').value) || 5);
  game.increment = Math.max(0, Number($('increment').value) || 0) * 1000;
  game.clock = { white: minutes * 60000, black: minutes * 60000 };
  startPosition($('chess960').checked ? chess960Fen() : START);
  const strength = $('strength').value;
  setOption('UCI_Chess960', $('chess960').checked ? 'true' : 'false');
  if (strength === 'full' || strength.startsWith('skill ')) {
    setOption('UCI_LimitStrength', 'false');
    setOption('Skill Level', strength === 'full' ? '20' : strength.slice(6));
  } else {
    setOption('Skill Level', '20');
    setOption('UCI_LimitStrength', 'true');
    setOption('UCI_Elo', strength);
  }
  send('ucinewgame');
  game.running = true;
  $('game-status').textContent = `You play ${game.userColor}` + ($('chess960').checked ? ' (Chess960)' : '');
  showPosition();
  showClocks();
  startClock();
  await isReady().catch(() => {});
  if (turnColor() !== game.userColor) engineMove();
}

function afterUserMove() {
  game.clock[game.userColor] += game.increment;
  if (finished()) return;
  engineMove();
}

function engineMove() {
  game.thinking = true;
  const lines = [];
  engine.onLine = (line) => {
    if (!line.startsWith('bestmove')) return;
    engine.onLine = null;
    game.thinking = false;
    probe.bestmoves.push(line);
    if (!game.running || mode !== 'play') return;
    const text = line.split(' ')[1];
    let move = null;
    try {
      move = playMove(text.slice(0, 2), text.slice(2, 4), text[4]);
    } catch (e) {
      notice(`The engine answered a move this page cannot play (${text}).`, 'error');
      return;
    }
    const engineColor = game.userColor === 'white' ? 'black' : 'white';
    game.clock[engineColor] += game.increment;
    showPosition([move.from, move.to]);
    finished();
    lines.length = 0;
  };
  send(positionCommand());
  const c = game.clock;
  send(`go wtime ${Math.round(c.white)} btime ${Math.round(c.black)} winc ${game.increment} binc ${game.increment}`);
}

function finished() {
  let why = null;
  if (chess.isCheckmate()) why = `${turnColor() === 'white' ? 'Black' : 'White'} wins by checkmate`;
  else if (chess.isStalemate()) why = 'Draw by stalemate';
  else if (chess.isThreefoldRepetition()) why = 'Draw by repetition';
  else if (chess.isInsufficientMaterial()) why = 'Draw: neither side can mate';
  else if (chess.isDraw()) why = 'Draw by the fifty-move rule';
  if (!why) return false;
  endGame(why);
  return true;
}

function endGame(why) {
  game.running = false;
  stopClock();
  $('game-status').textContent = why;
  showPosition();
}

function startClock() {
  game.tickAt = performance.now();
  game.timer = setInterval(tick, 100);
}

function stopClock() {
  clearInterval(game.timer);
  game.timer = null;
}

function tick() {
  const now = performance.now();
  const side = turnColor();
  game.clock[side] -= now - game.tickAt;
  game.tickAt = now;
  if (game.clock[side] <= 0) {
    game.clock[side] = 0;
    if (game.thinking) send('stop');
    endGame(`${side === 'white' ? 'White' : 'Black'} lost on time`);
  }
  showClocks();
}

function clockText(ms) {
  const s = Math.max(0, ms) / 1000;
  const m = Math.floor(s / 60);
  return `${m}:${String(Math.floor(s % 60)).padStart(2, '0')}${m < 1 ? '.' + Math.floor((s * 10) % 10) : ''}`;
}

function showClocks() {
  const top = game.userColor === 'white' ? 'black' : 'white';
  for (const [id, side] of [['clock-top', top], ['clock-bottom', game.userColor]]) {
    const el = $(id);
    el.textContent = clockText(game.clock[side]);
    el.classList.toggle('running', game.running && turnColor() === side);
    el.classList.toggle('flagged', game.clock[side] <= 0);
  }
}

// ---- analysis -----------------------------------------------------------------------------
const analysis = { running: false, fen: null, rows: [] };

function loadPositionText() {
  const text = $('position-text').value.trim();
  if (!text) return;
  // A FEN (Chess960 castling rights included), else a PGN of a game from the usual start or its
  // FEN header.
  let why = '';
  let loaded = null;
  const c960 = readChess960Fen(text);
  try {
    const standard = new Chess(text);
    loaded = { chess: standard, fen: standard.fen(), moves: [], rights: null };
  } catch (e) {
    why = e.message;
    if (c960 && /[a-hA-H]/.test(text.trim().split(/\s+/)[2])) {
      loaded = { chess: new Chess(c960.fen), fen: text.trim().split(/\s+/).join(' '), moves: [], rights: c960.rights };
    }
  }
  if (!loaded) {
    const fromPgn = new Chess();
    try {
      fromPgn.loadPgn(text);
      if (fromPgn.history().length || /\[|\d\./.test(text)) {
        const headers = typeof fromPgn.getHeaders == 'function' ? fromPgn.getHeaders() : fromPgn.header();
        const moves = fromPgn.history({ verbose: true })
          .map((m) => ({ san: m.san, uci: m.from + m.to + (m.promotion || ''), from: m.from, to: m.to }));
        loaded = { chess: fromPgn, fen: headers && headers.FEN ? headers.FEN : START, moves, rights: null };
      }
    } catch (e2) {
      why += '; as PGN: ' + e2.message;
    }
  }
  if (!loaded) {
    notice(`Not a position or game this page can read (${why}); the board is as it was.`, 'error');
    return false;
  }
  stopAnalysis();
  chess = loaded.chess;
  startFen = loaded.fen;
  record = loaded.moves;
  rights960 = loaded.rights;
  notice('');
  showPosition();
  return true;
}

function score(info) {
  const m = / score (cp|mate) (-?\d+)/.exec(info);
  if (!m) return null;
  const sign = chess.turn() === 'w' ? 1 : -1;
  const v = Number(m[2]) * sign;
  return m[1] === 'cp' ? { cp: v, text: (v > 0 ? '+' : '') + (v / 100).toFixed(2) }
                       : { mate: v, text: (v > 0 ? '#' : '#-') + Math.abs(v) };
}

// An engine line in SAN, up to its first move that is not legal here.
function sanLine(uci) {
  let copy = new Chess(chess.fen());
  const rights = rights960 && structuredClone(rights960);
  const san = [];
  for (const mv of uci) {
    const from = mv.slice(0, 2), to = mv.slice(2, 4);
    const castled = rights && playCastle(copy, rights, from, to);
    if (castled) {
      copy = castled.chess;
      san.push(castled.move.san);
      continue;
    }
    try {
      const move = copy.move({ from, to, promotion: mv[4] });
      if (rights) noteMove(rights, move);
      san.push(move.san);
    } catch (e) {
      break;
    }
  }
  return san.join(' ');
}

function showEval(s) {
  let share = 0.5;
  if (s && s.cp !== undefined) share = 1 / (1 + Math.exp(-s.cp / 250));
  else if (s) share = s.mate > 0 ? 1 : 0;
  $('eval-fill').style.height = `${Math.round(share * 100)}%`;
  $('eval-text').textContent = s ? s.text : '';
}

function analysisLine(line) {
  if (line.startsWith('bestmove')) {
    searchEnded();
    return;
  }
  if (!line.startsWith('info depth') || !/ pv /.test(line)) return;
  const depth = Number(/ depth (\d+)/.exec(line)[1]);
  const k = Number((/ multipv (\d+)/.exec(line) || [0, 1])[1]);
  const s = score(line);
  const wdlMatch = / wdl (\d+) (\d+) (\d+)/.exec(line);
  let wdl = '';
  if (wdlMatch) {
    const [w, d, l] = wdlMatch.slice(1).map(Number);
    wdl = chess.turn() === 'w' ? `${w / 10}/${d / 10}/${l / 10}%` : `${l / 10}/${d / 10}/${w / 10}%`;
  }
  const pv = line.split(' pv ')[1].split(' ');
  analysis.rows[k - 1] = { depth, score: s ? s.text : '', wdl, san: sanLine(pv) };
  probe.lines.push({ depth, multipv: k, pv: pv.join(' ') });
  if (k === 1) showEval(s);
  $('analysis-depth').textContent = `depth ${depth}`;
  const body = $('lines').tBodies[0];
  body.replaceChildren(...analysis.rows.filter(Boolean).map((r, i) => {
    const tr = document.createElement('tr');
    for (const v of [i + 1, r.depth, r.score, r.wdl, r.san]) tr.insertCell().textContent = v;
    return tr;
  }));
}

function analyse() {
  analysis.rows = [];
  $('lines').tBodies[0].replaceChildren();
  setOption('MultiPV', $('multipv').value);
  setOption('UCI_ShowWDL', $('show-wdl').checked ? 'true' : 'false');
  setOption('UCI_LimitStrength', 'false');
  setOption('Skill Level', '20');
  setOption('UCI_Chess960', rights960 ? 'true' : 'false');
  engine.onLine = analysisLine;
  if (analysis.running) send('stop');
  send(positionCommand());
  send('go infinite');
  analysis.running = true;
  $('analyse').disabled = true;
  $('stop').disabled = false;
}

function stopAnalysis() {
  if (analysis.running) send('stop');
}

function searchEnded() {
  if (engine.onLine === analysisLine) engine.onLine = null;
  analysis.running = false;
  $('analyse').disabled = false;
  $('stop').disabled = true;
}

// ---- the book ------------------------------------------------------------------------------
// A Polyglot book is a whole number of 16-byte entries sorted by key; anything else is refused
// here and the book in use (if any) stays.
async function bookChosen() {
  const file = $('book-file').files[0];
  if (!file) return;
  const data = await file.arrayBuffer();
  const view = new DataView(data);
  let why = null;
  if (data.byteLength === 0 || data.byteLength % 16 !== 0) why = 'its size is not a whole number of 16-byte entries';
  else {
    for (let at = 16; at < data.byteLength; at += 16) {
      if (view.getBigUint64(at) < view.getBigUint64(at - 16)) { why = 'its entries are not sorted by key'; break; }
    }
  }
  if (why) {
    notice(`${file.name} is not a Polyglot book: ${why}. The book was not changed.`, 'error');
    $('book-file').value = '';
    return;
  }
  engine.book = data;
  engine.worker.postMessage({ file: BOOK_PATH, data: data.slice(0) });
  setOption('BookFile', BOOK_PATH);
  setOption('OwnBook', 'true');
  $('book-status').textContent = `${file.name}: ${data.byteLength / 16} entries`;
  notice('');
}

// ---- page ----------------------------------------------------------------------------------
function notice(text, kind) {
  const el = $('notice');
  el.textContent = text;
  el.hidden = !text;
  el.className = kind || '';
  // The notice moves the board; chessground keeps its place until told.
  board.state.dom.bounds.clear();
}

function status(text) { $('engine-status').textContent = text; }

const logLines = [];
function log(line) {
  logLines.push(line);
  if (logLines.length > 200) logLines.shift();
  $('engine-log').textContent = logLines.join('\n');
}

function showMode(next) {
  mode = next;
  $('tab-play').classList.toggle('active', mode === 'play');
  $('tab-analyse').classList.toggle('active', mode === 'analyse');
  $('play-panel').hidden = mode !== 'play';
  $('analyse-panel').hidden = mode !== 'analyse';
  $('clock-top').style.visibility = $('clock-bottom').style.visibility = mode === 'play' ? '' : 'hidden';
  board.selectSquare(null);
  if (mode === 'analyse') {
    if (game.running) endGame('Game left for analysis');
    if (!$('position-text').value) $('position-text').value = chess.fen();
  } else stopAnalysis();
  showPosition();
}

probe.engine = engine;
probe.isReady = isReady;
probe.fen = () => chess.fen();
probe.dests = () => [...destinations()];
fillStrengths();
game.clock.white = game.clock.black = Number($('minutes').value) * 60000;
$('new-game').onclick = newGame;
$('tab-play').onclick = () => showMode('play');
$('tab-analyse').onclick = () => showMode('analyse');
$('load-position').onclick = loadPositionText;
$('analyse').onclick = analyse;
$('stop').onclick = stopAnalysis;
$('book-file').onchange = bookChosen;
showClocks();
showPosition();
startWorker();
