// The page: an analysis board and a game against Velloric on a clock, with the engine in a Web
// Worker (engine.js). The game is a tree of positions (tree.js) with a move list, variations and
// an evaluation graph; moves are checked by chess.js (Chess960 castles by chess960.js); the board
// is chessground.
import { Chessground } from '/vendor/chessground/dist/chessground.js';
import { Chess } from '/vendor/chess.js/chess.js';
import { castleDestinations, readChess960Fen, playCastle, noteMove } from './chess960.js';
import * as E from './engine.js';
import { createTree, pathTo, mainline, lastOfMainline, chessAt, playFrom, playLine, cut, positionCommand, fenOf,
         moveNumber, START } from './tree.js';
import { readPosition, numberedLine, writePgn, moveOfSan } from './notation.js';
import { drawGraph, markLosses } from './graph.js';

const $ = (id) => document.getElementById(id);
const BOOK_PATH = '/books/book.bin';
const REVIEW_DEPTH = 12;
// What the tests and the measurements read.
const probe = (window.velloric = { uciokAt: null, program: null, lines: [], restarts: 0, bestmoves: [] });
const query = new URLSearchParams(location.search);
// How long "isready" may go unanswered before the worker counts as dead (?watchdog=ms for tests).
const WATCHDOG_MS = Number(query.get('watchdog')) || 15000;

// ---- settings, kept across visits ---------------------------------------------------------
const SETTINGS_KEY = 'velloric-settings';
const cores = Math.max(1, navigator.hardwareConcurrency || 1);
// A thread per core by default, up to 4: more is for a player who asks for it.
const settings = {
  threads: Math.min(4, cores), hash: 64, multipv: 3, wdl: true,
  side: 'white', strength: '1600', minutes: 5, increment: 3, chess960: false,
};
try {
  const kept = JSON.parse(localStorage.getItem(SETTINGS_KEY) || '{}');
  for (const key of Object.keys(settings)) {
    if (kept[key] !== undefined && typeof kept[key] === typeof settings[key]) settings[key] = kept[key];
  }
} catch (e) { /* no storage, or not ours: the defaults */ }
settings.threads = Math.max(1, Math.min(cores, Math.round(settings.threads)));
if (![16, 32, 64, 128, 256, 512].includes(settings.hash)) settings.hash = 64;
settings.multipv = Math.max(1, Math.min(5, Math.round(settings.multipv)));

function saveSettings() {
  try { localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings)); } catch (e) { /* private window */ }
}

// ---- engine -------------------------------------------------------------------------------
const engine = E.createEngine({
  url: '/engine/velloric.js' + (query.get('program') ? '#' + query.get('program') : ''),
  watchdogMs: WATCHDOG_MS,
  log,
  onLine: engineLine,
  onProgram: (text) => {
    probe.program = engine.program;
    if (engine.program === 'velloric-plain' && !crossOriginIsolated) {
      notice('This browser gives this page no shared memory (it is not cross-origin isolated), so the engine runs on one thread.');
    }
    status(text);
    fillThreads();
    giveEngineSettings();
  },
  onRestart: (why) => {
    probe.restarts++;
    notice(why + '; it was started again.', 'error');
    analysis.job = null;
    review.running = false;
    game.job = null;
    game.thinking = false;
    // The new worker takes up what the old one was doing for the page.
    if (mode === 'analyse' && analysis.on) analyse();
    else if (game.running && turnOf(lastOfMainline(tree)) !== game.userColor) engineMove();
    showAnalysisState();
  },
  onFailedStart: async (why) => {
    status('the engine did not start');
    notice('The engine did not start: ' + ((await serverSays()) || why), 'error');
  },
});
probe.engine = engine;
probe.isReady = () => E.isReady(engine);

async function serverSays() {
  try {
    return (await (await fetch('/status.json')).json()).missing.join(' ');
  } catch (e) {
    return '';
  }
}

function engineLine(line) {
  if (line === 'uciok') {
    if (probe.uciokAt === null) {
      probe.uciokAt = performance.now();
      status(`${probe.program || 'engine'} ready (uciok ${Math.round(probe.uciokAt)} ms after the page opened)`);
    }
  } else if (line.startsWith('info string set ')) {
    const m = /^info string set (Threads|Hash) to (\S+)/.exec(line);
    if (m) engineState[m[1]] = m[2];
    showReadout();
  } else if (line.startsWith('info string ') && /invalid|cannot|not a|refused|no book|not found/i.test(line)) {
    notice('The engine refused: ' + line.slice(12), 'error');
  }
}
const engineState = { Threads: '1', Hash: '16MB' };

function giveEngineSettings() {
  E.setOption(engine, 'Hash', settings.hash);
  if (engine.program === 'velloric-threads') E.setOption(engine, 'Threads', settings.threads);
}

function fillThreads() {
  const select = $('threads');
  const threaded = engine.program !== 'velloric-plain';
  select.replaceChildren(...Array.from({ length: threaded ? cores : 1 }, (_, i) => new Option(String(i + 1))));
  select.value = String(threaded ? settings.threads : 1);
  select.disabled = !threaded;
  $('threads-note').textContent = threaded ? `This device has ${cores} cores.`
    : 'One thread: this page has no shared memory (it is not cross-origin isolated).';
}

// ---- the position on the board ------------------------------------------------------------
let tree = createTree(START, START, null);
let current = tree.root;
let mode = 'play';
let orientation = 'white';
const board = Chessground($('board'), {
  fen: START,
  movable: { free: false, color: 'white', showDests: true, events: { after: userMoved } },
  premovable: { enabled: false },
  highlight: { lastMove: true, check: true },
  animation: { duration: 150 },
  drawable: {
    brushes: {
      best: { key: 'vb', color: '#15781B', opacity: 0.85, lineWidth: 11 },
      other: { key: 'vo', color: '#15781B', opacity: 0.3, lineWidth: 7 },
    },
  },
});

const turnOf = (node) => (node.fen.split(' ')[1] === 'w' ? 'white' : 'black');
const other = (color) => (color === 'white' ? 'black' : 'white');
const capital = (color) => color[0].toUpperCase() + color.slice(1);

// A node's position for reading (check, moves, result), replayed from the start so that chess.js
// sees repetitions; the last one asked for is kept, as a redraw asks for it several times.
const positionCache = { node: null, chess: null };
function positionAt(node) {
  if (positionCache.node !== node) {
    positionCache.node = node;
    positionCache.chess = chessAt(tree, node);
  }
  return positionCache.chess;
}

function destinations(node) {
  const chess = positionAt(node);
  const dests = new Map();
  for (const m of chess.moves({ verbose: true })) {
    if (!dests.has(m.from)) dests.set(m.from, []);
    dests.get(m.from).push(m.to);
  }
  if (node.rights) {
    for (const [from, to] of castleDestinations(chess, node.rights)) dests.set(from, [...(dests.get(from) || []), ...to]);
  }
  return dests;
}

function canMove() {
  if (promotion.pending) return false;
  if (mode === 'analyse') return true;
  return game.running && current === lastOfMainline(tree) && turnOf(current) === game.userColor;
}

// Shows the current node: board, move list, graph, FEN, evaluation, buttons.
function show() {
  const movable = canMove();
  board.set({
    fen: current.fen,
    turnColor: turnOf(current),
    check: positionAt(current).inCheck(),
    lastMove: current.move ? [current.move.from, current.move.to] : undefined,
    orientation,
    movable: { color: movable ? turnOf(current) : undefined, dests: movable ? destinations(current) : new Map() },
  });
  $('fen').value = fenOf(current);
  renderMoves();
  renderGraph();
  showEval(hideEvaluation() ? null : current.eval);
  showArrows();
  showClocks();
  showGameButtons();
}

function goTo(node, { keepPlayout = false } = {}) {
  if (!node || node === current) return;
  if (!keepPlayout) stopPlayout();
  current = node;
  if (mode === 'analyse' && analysis.on) analyse();
  else clearLines();
  show();
}

function userMoved(from, to) {
  const piece = positionAt(current).get(from);
  if (piece && piece.type === 'p' && (to[1] === '8' || to[1] === '1')) {
    askPromotion(from, to);
    return;
  }
  commitMove(from, to);
}

function commitMove(from, to, promotionPiece) {
  let node;
  try {
    node = playFrom(tree, current, from, to, promotionPiece);
  } catch (e) {
    show();
    return;
  }
  goTo(node);
  if (mode === 'play') afterUserMove();
}

// The piece a pawn becomes: asked over the board; Escape takes the move back.
const promotion = { pending: null };
function askPromotion(from, to) {
  promotion.pending = { from, to };
  const box = $('promotion');
  const color = turnOf(current);
  box.className = color;
  box.hidden = false;
  box.querySelector('button').focus();
  show();
}
function promotionChosen(piece) {
  const { from, to } = promotion.pending;
  promotion.pending = null;
  $('promotion').hidden = true;
  if (piece) commitMove(from, to, piece);
  else show();
}
for (const button of $('promotion').querySelectorAll('button')) button.onclick = () => promotionChosen(button.dataset.piece);

// ---- move list and graph ------------------------------------------------------------------
function renderMoves() {
  const items = [];
  const addMove = (node, forced) => {
    const number = moveNumber(node.parent.fen, forced);
    if (number) items.push({ text: number, cls: 'num' });
    items.push({ node });
  };
  const walk = (node, forced) => {
    while (node.children.length) {
      const [main, ...others] = node.children;
      addMove(main, forced);
      forced = false;
      for (const v of others) {
        items.push({ text: '(', cls: 'open' });
        addMove(v, true);
        walk(v, false);
        items.push({ text: ')', cls: 'close' });
        forced = true;
      }
      node = main;
    }
  };
  walk(tree.root, true);
  const box = $('moves');
  const parts = [];
  let currentSpan = null;
  items.forEach((item, i) => {
    if (i > 0 && items[i - 1].cls !== 'open' && item.cls !== 'close') parts.push(' ');
    const span = document.createElement('span');
    if (item.node) {
      span.textContent = item.node.move.san + item.node.mark;
      span.className = 'move' + (item.node.mark === '??' ? ' blunder' : item.node.mark === '?' ? ' mistake' : '');
      span.dataset.node = item.node.id;
      if (item.node.comment) span.title = item.node.comment;
      if (item.node === current) {
        span.classList.add('current');
        currentSpan = span;
      }
    } else {
      span.textContent = item.text;
      span.className = item.cls;
    }
    parts.push(span);
  });
  box.replaceChildren(...parts);
  if (currentSpan) {
    const top = currentSpan.offsetTop - box.offsetTop;
    if (top < box.scrollTop || top > box.scrollTop + box.clientHeight - 20) box.scrollTop = top - box.clientHeight / 2;
  } else if (current === tree.root) box.scrollTop = 0;
}
$('moves').onclick = (event) => {
  const id = event.target.dataset && event.target.dataset.node;
  if (id !== undefined) goTo(tree.nodes.get(Number(id)));
};

// A game under way shows no evaluation: the player is on their own until it ends.
function hideEvaluation() { return mode === 'play' && game.running; }

function renderGraph() {
  const line = mainline(tree);
  const shown = hideEvaluation() ? line.map((n) => ({ move: n.move, eval: null, mark: '' })) : line;
  drawGraph($('graph'), shown, line.indexOf(current), (ply) => goTo(line[ply]));
}

// ---- evaluation, lines and arrows ---------------------------------------------------------
// A score of the side to move, as White's share (0 to 1) and text from White's side.
function evaluation(kind, value, whiteToMove, depth) {
  const v = whiteToMove ? value : -value;
  if (kind === 'cp') return { share: 1 / (1 + Math.exp(-v / 250)), text: (v > 0 ? '+' : '') + (v / 100).toFixed(2), depth };
  return { share: v > 0 ? 1 : 0, text: (v > 0 ? '#' : '#-') + Math.abs(v), depth };
}

// A finished position: its result, or null while moves remain.
function resultOf(node) {
  const chess = positionAt(node);
  if (chess.isCheckmate()) {
    const winner = other(turnOf(node));
    return { text: `Checkmate: ${capital(winner)} wins`, result: winner === 'white' ? '1-0' : '0-1',
             eval: { share: winner === 'white' ? 1 : 0, text: '#', depth: 99 } };
  }
  if (chess.isStalemate()) return { text: 'Stalemate: a draw', result: '1/2-1/2', eval: { share: 0.5, text: '0.00', depth: 99 } };
  return null;
}

function showEval(e) {
  const flipped = orientation === 'black';
  $('eval-bar').classList.toggle('flipped', flipped);
  const share = e ? e.share : 0.5;
  $('eval-fill').style.height = `${Math.round(share * 1000) / 10}%`;
  const text = $('eval-text');
  text.textContent = e ? e.text : '';
  // The figure stands at the end of the side that is better.
  const atWhite = share >= 0.5;
  text.className = (atWhite !== flipped ? 'bottom' : 'top') + (atWhite ? ' on-white' : ' on-black');
}

const analysis = { on: false, job: null, rows: [], node: null, stats: null };

function clearLines() {
  analysis.rows = [];
  analysis.node = null;
  analysis.stats = null;
  $('lines').tBodies[0].replaceChildren();
  board.setAutoShapes([]);
  showReadout();
}

function showArrows() {
  if (analysis.node !== current) {
    board.setAutoShapes([]);
    return;
  }
  const shapes = [];
  analysis.rows.forEach((row, i) => {
    if (!row || !row.pv.length) return;
    const m = row.pv[0];
    const shape = { orig: m.slice(0, 2), dest: m.slice(2, 4), brush: i === 0 ? 'best' : 'other' };
    if (!shapes.some((s) => s.orig === shape.orig && s.dest === shape.dest)) shapes.push(shape);
  });
  board.setAutoShapes(shapes);
}

function renderLines() {
  const body = $('lines').tBodies[0];
  body.replaceChildren(...analysis.rows.filter(Boolean).map((r, i) => {
    const tr = document.createElement('tr');
    tr.title = 'play this line out on the board';
    tr.tabIndex = 0;
    tr.onkeydown = (event) => {
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        playOut(r.pv);
      }
    };
    for (const v of [i + 1, r.depth, r.score, r.wdl, r.line]) tr.insertCell().textContent = v;
    tr.onclick = () => playOut(r.pv);
    return tr;
  }));
}

function showReadout() {
  const parts = [];
  const s = analysis.stats;
  if (s) {
    parts.push(`depth ${s.depth}`);
    if (s.nps) parts.push(`${(s.nps / 1e6).toFixed(2)} M nodes/s`);
    if (s.nodes) parts.push(`${(s.nodes / 1e6).toFixed(1)} M nodes`);
  }
  if (engine.program) {
    const threads = engine.program === 'velloric-threads' ? Number(engineState.Threads) : 1;
    parts.push(`${engine.program}, ${threads} thread${threads > 1 ? 's' : ''}, ${engineState.Hash.replace('MB', ' MB')}`);
  }
  $('readout').textContent = parts.join(' · ');
}

// Analysis of the shown position until stopped; it follows the board to each new position.
function analyse() {
  stopReview();
  analysis.on = true;
  clearLines();
  analysis.node = current;
  const finished = resultOf(current);
  if (finished) {
    if (analysis.job) E.stopJob(engine, analysis.job);
    analysis.job = null;
    current.eval = finished.eval;
    const tr = document.createElement('tr');
    const cell = tr.insertCell();
    cell.colSpan = 5;
    cell.textContent = finished.text;
    $('lines').tBodies[0].replaceChildren(tr);
    showEval(current.eval);
    showAnalysisState();
    return;
  }
  E.setOption(engine, 'MultiPV', settings.multipv);
  E.setOption(engine, 'UCI_ShowWDL', settings.wdl ? 'true' : 'false');
  E.setOption(engine, 'UCI_LimitStrength', 'false');
  E.setOption(engine, 'Skill Level', '20');
  E.setOption(engine, 'UCI_Chess960', tree.chess960 ? 'true' : 'false');
  const node = current, jobTree = tree;
  const job = E.runJob(engine, {
    position: positionCommand(tree, node),
    go: 'go infinite',
    onInfo: (line) => { if (analysis.job === job && tree === jobTree) analysisInfo(node, line); },
    onDone: () => {
      if (analysis.job !== job) return;
      analysis.job = null;
      analysis.on = false;
      showAnalysisState();
    },
  });
  analysis.job = job;
  showAnalysisState();
}

function stopAnalysis() {
  analysis.on = false;
  if (analysis.job) E.stopJob(engine, analysis.job);
  showAnalysisState();
}

function showAnalysisState() {
  $('analyse').disabled = analysis.on;
  $('stop').disabled = !analysis.on && !analysis.job;
}

function analysisInfo(node, line) {
  const number = (name) => {
    const m = new RegExp(` ${name} (-?\\d+)`).exec(line);
    return m ? Number(m[1]) : null;
  };
  if (!line.startsWith('info depth')) return;
  const depth = number('depth');
  const before = analysis.stats || {};
  analysis.stats = { depth, nps: number('nps') || before.nps, nodes: number('nodes') || before.nodes };
  showReadout();
  if (!/ pv /.test(line)) return;
  const k = number('multipv') || 1;
  const white = turnOf(node) === 'white';
  const m = / score (cp|mate) (-?\d+)/.exec(line);
  const e = m ? evaluation(m[1], Number(m[2]), white, depth) : null;
  const wdlMatch = / wdl (\d+) (\d+) (\d+)/.exec(line);
  let wdl = '';
  if (wdlMatch) {
    const [w, d, l] = wdlMatch.slice(1).map(Number);
    wdl = white ? `${w / 10}/${d / 10}/${l / 10}%` : `${l / 10}/${d / 10}/${w / 10}%`;
  }
  const pv = line.split(' pv ')[1].trim().split(' ');
  analysis.rows[k - 1] = { depth, score: e ? e.text : '', wdl, pv, line: numberedLine(sanOf(node, pv), node.fen) };
  probe.lines.push({ depth, multipv: k, pv: pv.join(' ') });
  if (k === 1 && e && (!node.eval || node.eval.depth <= depth)) {
    node.eval = e;
    showEval(e);
    if (mainline(tree).includes(node)) renderGraph();
  }
  renderLines();
  showArrows();
}

// An engine line in SAN from a node, up to its first move that is not legal there.
function sanOf(node, pv) {
  let chess = new Chess(node.fen);
  const rights = node.rights && structuredClone(node.rights);
  const sans = [];
  for (const uci of pv) {
    const from = uci.slice(0, 2), to = uci.slice(2, 4);
    const castled = rights && playCastle(chess, rights, from, to);
    if (castled) {
      chess = castled.chess;
      sans.push(castled.move.san);
      continue;
    }
    try {
      const move = chess.move({ from, to, promotion: uci[4] });
      if (rights) noteMove(rights, move);
      sans.push(move.san);
    } catch (e) {
      break;
    }
  }
  return sans;
}

// Plays an engine line out on the board, a move at a time, as a variation of the shown position.
const playout = { timer: null };
function playOut(pv) {
  stopPlayout();
  const start = current;
  const end = playLine(tree, start, pv);
  const steps = pathTo(end).slice(pathTo(start).length);
  const next = () => {
    const node = steps.shift();
    if (!node) {
      playout.timer = null;
      return;
    }
    goTo(node, { keepPlayout: true });
    playout.timer = setTimeout(next, 350);
  };
  next();
}
function stopPlayout() {
  clearTimeout(playout.timer);
  playout.timer = null;
}

// ---- review: an evaluation of every position of the main line ----------------------------
const review = { running: false, job: null };

function reviewGame() {
  stopAnalysis();
  stopReview();
  review.running = true;
  const line = mainline(tree);
  const jobTree = tree;
  const todo = line.filter((n) => !n.eval || n.eval.depth < REVIEW_DEPTH);
  E.setOption(engine, 'MultiPV', '1');
  E.setOption(engine, 'UCI_LimitStrength', 'false');
  E.setOption(engine, 'Skill Level', '20');
  E.setOption(engine, 'UCI_Chess960', tree.chess960 ? 'true' : 'false');
  const total = todo.length;
  const next = () => {
    if (!review.running || tree !== jobTree) return;
    const node = todo.shift();
    if (!node) {
      review.running = false;
      markLosses(line);
      const marks = line.filter((n) => n.mark);
      $('readout').textContent = `Reviewed to depth ${REVIEW_DEPTH}: ` +
        `${marks.filter((n) => n.mark === '??').length} blunders (??), ${marks.filter((n) => n.mark === '?').length} mistakes (?)`;
      show();
      return;
    }
    $('readout').textContent = `reviewing position ${total - todo.length} of ${total}`;
    const finished = resultOf(node);
    if (finished) {
      node.eval = finished.eval;
      next();
      return;
    }
    let found = null;
    const job = E.runJob(engine, {
      position: positionCommand(tree, node),
      go: `go depth ${REVIEW_DEPTH}`,
      onInfo: (l) => {
        const m = / depth (\d+) .* score (cp|mate) (-?\d+)/.exec(l);
        if (m && !/ (upper|lower)bound/.test(l)) found = evaluation(m[2], Number(m[3]), turnOf(node) === 'white', Number(m[1]));
      },
      onDone: (best, stopped) => {
        if (review.job !== job) return;
        review.job = null;
        if (stopped) return;
        if (found) node.eval = found;
        renderGraph();
        next();
      },
    });
    review.job = job;
  };
  next();
}

function stopReview() {
  if (!review.running) return;
  review.running = false;
  if (review.job) E.stopJob(engine, review.job);
  review.job = null;
}

// ---- play ---------------------------------------------------------------------------------
const game = { running: false, userColor: 'white', clock: { white: 0, black: 0 }, increment: 0, tickAt: 0,
               timer: null, thinking: false, job: null, result: '*', drawOffered: false, strengthName: '' };

function fillStrengths() {
  const select = $('strength');
  select.add(new Option('Full strength', 'full'));
  for (let elo = 2400; elo >= 1000; elo -= 200) select.add(new Option(`Elo ${elo}`, String(elo)));
  for (const level of [15, 10, 5, 0]) select.add(new Option(`Skill Level ${level}`, 'skill ' + level));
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

// Stops whatever the engine does for the page: analysis, review, the game's search, a playout.
function stopAll() {
  stopAnalysis();
  stopReview();
  stopPlayout();
  if (game.job) E.stopJob(engine, game.job);
  game.job = null;
  game.thinking = false;
}

// A new game from the start, a Chess960 start, or a given start (Play from here).
function newGame(start) {
  stopAll();
  stopClock();
  readPlayForm();
  notice('');
  clearLines();
  game.userColor = settings.side;
  game.increment = settings.increment * 1000;
  game.clock = { white: settings.minutes * 60000, black: settings.minutes * 60000 };
  game.result = '*';
  game.drawOffered = false;
  if (start) tree = start;
  else if (settings.chess960) {
    const fen = chess960Fen();
    const c960 = readChess960Fen(fen);
    tree = createTree(fen, c960.fen, c960.rights);
  } else tree = createTree(START, START, null);
  tree.played = true;
  current = tree.root;
  orientation = game.userColor;
  const strength = settings.strength;
  game.strengthName = $('strength').selectedOptions[0] ? $('strength').selectedOptions[0].text : strength;
  E.setOption(engine, 'UCI_Chess960', tree.chess960 ? 'true' : 'false');
  E.setOption(engine, 'MultiPV', '1');
  if (strength === 'full' || strength.startsWith('skill ')) {
    E.setOption(engine, 'UCI_LimitStrength', 'false');
    E.setOption(engine, 'Skill Level', strength === 'full' ? '20' : strength.slice(6));
  } else {
    E.setOption(engine, 'Skill Level', '20');
    E.setOption(engine, 'UCI_LimitStrength', 'true');
    E.setOption(engine, 'UCI_Elo', strength);
  }
  E.send(engine, 'ucinewgame');
  game.running = true;
  gameStatus(`You play ${game.userColor}` + (tree.chess960 ? ' (Chess960)' : ''));
  show();
  startClock();
  if (!finished() && turnOf(current) !== game.userColor) engineMove();
}

function readPlayForm() {
  settings.side = $('side').value;
  settings.strength = $('strength').value;
  settings.minutes = Math.max(1, Math.min(180, Number($('minutes').value) || 5));
  settings.increment = Math.max(0, Math.min(60, Number($('increment').value) || 0));
  settings.chess960 = $('chess960').checked;
  saveSettings();
}

function gameStatus(text) { $('game-status').textContent = text; }

function afterUserMove() {
  game.clock[game.userColor] += game.increment;
  if (!finished()) engineMove();
}

function engineMove() {
  const node = lastOfMainline(tree);
  game.thinking = true;
  game.lastScore = null;
  const engineColor = other(game.userColor);
  const job = E.runJob(engine, {
    position: positionCommand(tree, node),
    go: `go wtime ${Math.round(game.clock.white)} btime ${Math.round(game.clock.black)} winc ${game.increment} binc ${game.increment}`,
    onInfo: (line) => {
      const m = / depth (\d+) .* score (cp|mate) (-?\d+)/.exec(line);
      if (!m || / (upper|lower)bound/.test(line)) return;
      game.lastScore = { kind: m[2], value: Number(m[3]) };
      node.eval = evaluation(m[2], Number(m[3]), engineColor === 'white', Number(m[1]));
    },
    onDone: (best, stopped) => {
      if (game.job !== job) return;
      game.job = null;
      game.thinking = false;
      if (stopped || !best) return;
      probe.bestmoves.push(best);
      if (!game.running || mode !== 'play') return;
      if (game.drawOffered) {
        game.drawOffered = false;
        if (acceptsDraw(game.lastScore, node.ply)) {
          endGame('Draw agreed: Velloric accepted your offer', '1/2-1/2');
          return;
        }
        notice('Velloric declined your draw offer.');
      }
      const text = best.split(' ')[1];
      let child;
      try {
        child = playFrom(tree, node, text.slice(0, 2), text.slice(2, 4), text[4]);
      } catch (e) {
        notice(`The engine answered a move this page cannot play (${text}).`, 'error');
        return;
      }
      game.clock[engineColor] += game.increment;
      stopPlayout();
      current = child;
      show();
      finished();
    },
  });
  game.job = job;
}

// The engine takes a draw when its own score (side to move = the engine) says it stands worse by
// half a pawn or more, or, after 30 moves, that the game is level within 0.15.
function acceptsDraw(score, ply) {
  if (!score) return false;
  if (score.kind === 'mate') return score.value < 0;
  return score.value <= -50 || (Math.abs(score.value) <= 15 && ply >= 60);
}

function offerDraw() {
  if (!game.running) return;
  if (game.thinking) {
    game.drawOffered = true;
    notice('You offered a draw; Velloric answers with its move.');
    return;
  }
  // The user's turn: a short search from the engine's side decides.
  const node = lastOfMainline(tree);
  let score = null;
  $('offer-draw').disabled = true;
  E.runJob(engine, {
    position: positionCommand(tree, node),
    go: 'go depth 12',
    onInfo: (line) => {
      const m = / score (cp|mate) (-?\d+)/.exec(line);
      if (m && !/ (upper|lower)bound/.test(line)) score = { kind: m[1], value: -Number(m[2]) };
    },
    onDone: (best, stopped) => {
      showGameButtons();
      if (stopped || !game.running || lastOfMainline(tree) !== node) return;
      if (acceptsDraw(score, node.ply)) endGame('Draw agreed: Velloric accepted your offer', '1/2-1/2');
      else notice('Velloric declined your draw offer.');
    },
  });
}

function resign() {
  if (!game.running) return;
  stopAll();
  const winner = other(game.userColor);
  endGame(`You resigned: ${capital(winner)} wins`, winner === 'white' ? '1-0' : '0-1');
}

// Takes back the user's last move and what the engine answered (or stops it thinking).
function takeBack() {
  if (!game.running) return;
  if (game.job) E.stopJob(engine, game.job);
  game.job = null;
  game.thinking = false;
  game.drawOffered = false;
  let end = lastOfMainline(tree);
  while (end.parent) {
    const mover = turnOf(end.parent);
    const parent = end.parent;
    cut(tree, end);
    end = parent;
    if (mover === game.userColor) break;
  }
  stopPlayout();
  current = end;
  notice('');
  show();
  if (turnOf(current) !== game.userColor) engineMove();
}

function userMovesPlayed() {
  return mainline(tree).slice(1).some((n) => turnOf(n.parent) === game.userColor);
}

function showGameButtons() {
  $('take-back').disabled = !game.running || !userMovesPlayed();
  $('offer-draw').disabled = !game.running;
  $('resign').disabled = !game.running;
}

function finished() {
  const end = lastOfMainline(tree);
  const chess = positionAt(end);
  const done = resultOf(end);
  let why = done && done.text, result = done && done.result;
  if (!done) {
    if (chess.isThreefoldRepetition()) why = 'Draw by repetition';
    else if (chess.isInsufficientMaterial()) why = 'Draw: neither side can mate';
    else if (chess.isDrawByFiftyMoves()) why = 'Draw by the fifty-move rule';
    if (why) result = '1/2-1/2';
  }
  if (!why) return false;
  endGame(why, result);
  return true;
}

function endGame(why, result) {
  game.running = false;
  game.result = result;
  stopClock();
  if (game.job) E.stopJob(engine, game.job);
  game.job = null;
  game.thinking = false;
  gameStatus(why);
  show();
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
  const side = turnOf(lastOfMainline(tree));
  game.clock[side] -= now - game.tickAt;
  game.tickAt = now;
  if (game.clock[side] <= 0) {
    game.clock[side] = 0;
    const winner = other(side);
    endGame(`${capital(side)} lost on time`, winner === 'white' ? '1-0' : '0-1');
  }
  showClocks();
}

function clockText(ms) {
  const s = Math.max(0, ms) / 1000;
  const m = Math.floor(s / 60);
  return `${m}:${String(Math.floor(s % 60)).padStart(2, '0')}${m < 1 ? '.' + Math.floor((s * 10) % 10) : ''}`;
}

function showClocks() {
  const toMove = turnOf(lastOfMainline(tree));
  for (const [id, side] of [['clock-top', other(orientation)], ['clock-bottom', orientation]]) {
    const el = $(id);
    el.textContent = clockText(game.clock[side]);
    el.classList.toggle('running', game.running && toMove === side);
    el.classList.toggle('flagged', game.clock[side] <= 0);
  }
}

// ---- loading a position or game -----------------------------------------------------------
// A FEN or PGN the page reads is shown at once and handed to the engine to check; one it refuses
// (a side not to move in check, too many pieces, ...) puts the board back as it was.
function loadText(text) {
  text = text.trim();
  if (!text) return false;
  const read = readPosition(text);
  if (read.why) {
    notice(`Not a position or game this page can read: ${read.why}. The board is as it was.`, 'error');
    return false;
  }
  const before = { tree, current };
  const wasOn = analysis.on;
  stopAll();
  analysis.job = null;  // the stopped search's end leaves the analysis on: it goes on with the new position
  analysis.on = wasOn;
  tree = read.tree;
  current = lastOfMainline(tree);  // a game at its end, as it was played
  notice('');
  clearLines();
  show();
  const mine = tree;
  E.setOption(engine, 'UCI_Chess960', tree.chess960 ? 'true' : 'false');
  E.runJob(engine, {
    position: positionCommand(tree, tree.root),
    check: true,
    onDone: (refusal, stopped) => {
      if (stopped || tree !== mine) return;
      if (refusal) {
        tree = before.tree;
        current = before.current;
        E.setOption(engine, 'UCI_Chess960', tree.chess960 ? 'true' : 'false');
        notice(`The engine refused this position (${refusal}); the board is as it was.`, 'error');
        clearLines();
        show();
      }
      if (analysis.on) analyse();
      else showAnalysisState();
    },
  });
  showAnalysisState();
  return true;
}

function playFromHere() {
  $('side').value = turnOf(current);
  const start = createTree(fenOf(current), current.fen, current.rights && structuredClone(current.rights));
  showMode('play');
  newGame(start);
}

// ---- PGN out ------------------------------------------------------------------------------
// The game played on the page names its players and result; a loaded one keeps its headers.
function pgnText() {
  const headers = { ...(tree.headers || {}) };
  let result = headers.Result || '*';
  if (tree.played) {
    const engineName = `Velloric (${game.strengthName || 'full strength'})`;
    headers.Event = 'Game against Velloric';
    headers.White = game.userColor === 'white' ? 'You' : engineName;
    headers.Black = game.userColor === 'white' ? engineName : 'You';
    result = game.result;
  }
  delete headers.FEN;
  delete headers.SetUp;
  delete headers.Result;
  return writePgn(tree, headers, result);
}

async function copyPgn() {
  const text = pgnText();
  try {
    await navigator.clipboard.writeText(text);
    notice('The game is copied as PGN.');
  } catch (e) {
    // No clipboard for this page: the text to copy by hand.
    showMode('analyse');
    $('position-text').value = text;
    $('position-text').select();
    notice('The browser gives this page no clipboard: the PGN is in the box, selected, to copy.');
  }
}

function downloadPgn() {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([pgnText()], { type: 'application/x-chess-pgn' }));
  a.download = `velloric-${new Date().toISOString().slice(0, 10)}.pgn`;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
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
  E.writeFile(engine, BOOK_PATH, data);
  E.setOption(engine, 'BookFile', BOOK_PATH);
  E.setOption(engine, 'OwnBook', 'true');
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

// The engine's lines, the last 400; shown a little later so that a fast search does not redraw
// the log for each line, and kept at the bottom unless the reader scrolled up.
const logLines = [];
let logTimer = null;
function log(line) {
  logLines.push(line);
  if (logLines.length > 400) logLines.shift();
  if (!logTimer) logTimer = setTimeout(showLog, 50);
}
function showLog() {
  logTimer = null;
  const el = $('engine-log');
  const atEnd = el.scrollTop + el.clientHeight >= el.scrollHeight - 4;
  el.textContent = logLines.join('\n');
  if (atEnd) el.scrollTop = el.scrollHeight;
}
$('log-box').addEventListener('toggle', () => {
  if ($('log-box').open) $('engine-log').scrollTop = $('engine-log').scrollHeight;
});

function showMode(next) {
  if (promotion.pending) promotionChosen(null);
  mode = next;
  $('tab-play').classList.toggle('active', mode === 'play');
  $('tab-analyse').classList.toggle('active', mode === 'analyse');
  $('play-panel').hidden = mode !== 'play';
  $('analyse-panel').hidden = mode !== 'analyse';
  document.body.classList.toggle('analysing', mode === 'analyse');
  board.selectSquare(null);
  if (mode === 'analyse') {
    if (game.running) endGame('Game left for analysis', '*');
    if (!$('position-text').value) $('position-text').value = fenOf(current);
  } else {
    stopAnalysis();
    stopReview();
    clearLines();
  }
  board.state.dom.bounds.clear();
  show();
}

function flip() {
  orientation = other(orientation);
  show();
}

function step(where) {
  if (where === 'back') goTo(current.parent);
  else if (where === 'forward') goTo(current.children[0]);
  else if (where === 'start') goTo(tree.root);
  else if (where === 'end') {
    let n = current;
    while (n.children.length) n = n.children[0];
    goTo(n);
  }
}

document.addEventListener('keydown', (event) => {
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  if (event.target.closest && event.target.closest('input, textarea, select')) return;
  if (promotion.pending) {
    if (event.key === 'Escape') promotionChosen(null);
    return;
  }
  const action = { ArrowLeft: 'back', ArrowRight: 'forward', ArrowUp: 'start', Home: 'start', ArrowDown: 'end',
                   End: 'end' }[event.key];
  if (action) step(action);
  else if (event.key === 'f') flip();
  else if (event.key === 'Escape') stopAnalysis();
  else return;
  event.preventDefault();
});

function settingsChanged() {
  settings.threads = Number($('threads').value) || 1;
  settings.hash = Number($('hash').value);
  settings.multipv = Number($('multipv').value);
  settings.wdl = $('show-wdl').checked;
  saveSettings();
  giveEngineSettings();
  if (mode === 'analyse' && analysis.on) analyse();
}

probe.fen = () => fenOf(current);
probe.dests = () => [...destinations(current)];
probe.settings = settings;
fillStrengths();
fillThreads();
$('side').value = settings.side;
$('strength').value = settings.strength;
$('minutes').value = settings.minutes;
$('increment').value = settings.increment;
$('chess960').checked = settings.chess960;
$('hash').value = String(settings.hash);
$('multipv').value = String(settings.multipv);
$('show-wdl').checked = settings.wdl;
for (const id of ['threads', 'hash', 'multipv', 'show-wdl']) $(id).onchange = settingsChanged;
for (const id of ['side', 'strength', 'minutes', 'increment', 'chess960']) $(id).onchange = readPlayForm;
game.clock.white = game.clock.black = settings.minutes * 60000;
$('new-game').onclick = () => newGame();
$('take-back').onclick = takeBack;
$('offer-draw').onclick = offerDraw;
$('resign').onclick = resign;
$('tab-play').onclick = () => showMode('play');
$('tab-analyse').onclick = () => showMode('analyse');
$('load-position').onclick = () => loadText($('position-text').value);
$('play-from-here').onclick = playFromHere;
// A move typed in SAN (e4, Nf3, O-O, e8=Q) is made as on the board.
$('move-input').onkeydown = (event) => {
  if (event.key !== 'Enter') return;
  const input = $('move-input');
  const san = input.value.trim();
  const move = canMove() && san ? moveOfSan(current, san) : null;
  input.classList.toggle('bad', !move);
  if (!move) return;
  input.value = '';
  commitMove(move.from, move.to, move.promotion);
};
$('fen').onkeydown = (event) => {
  if (event.key === 'Enter') loadText($('fen').value);
};
$('analyse').onclick = analyse;
$('stop').onclick = stopAnalysis;
$('review').onclick = reviewGame;
$('go-start').onclick = () => step('start');
$('go-back').onclick = () => step('back');
$('go-forward').onclick = () => step('forward');
$('go-end').onclick = () => step('end');
$('flip').onclick = flip;
$('copy-pgn').onclick = copyPgn;
$('download-pgn').onclick = downloadPgn;
$('book-file').onchange = bookChosen;
show();
showAnalysisState();
E.startWorker(engine);
