// Reading what a player pastes (a FEN or a PGN) with refusals in plain words, and writing the
// game as PGN and engine lines as numbered moves.
import { Chess } from '/vendor/chess.js/chess.js';
import { readChess960Fen, castleDestinations } from './chess960.js';
import { createTree, playFrom, moveNumber, START } from './tree.js';

// Why a text that looks like a FEN is none, in words; null if chess.js can take it.
function fenFault(text) {
  const f = text.trim().split(/\s+/);
  const ranks = f[0].split('/');
  if (ranks.length !== 8) return `its board has ${ranks.length} ranks where a FEN has 8`;
  for (let i = 0; i < 8; i++) {
    const bad = /[^pnbrqkPNBRQK1-8]/.exec(ranks[i]);
    if (bad) return `"${bad[0]}" on rank ${8 - i} is neither a piece letter nor a number of empty squares`;
    const squares = [...ranks[i]].reduce((n, c) => n + (/\d/.test(c) ? Number(c) : 1), 0);
    if (squares !== 8) return `rank ${8 - i} has ${squares} squares where a rank has 8`;
  }
  if (f.length < 2) return 'the side to move is missing';
  if (f[1] !== 'w' && f[1] !== 'b') return `the side to move is "${f[1]}" where it is w or b`;
  const board = f[0];
  for (const [king, side] of [['K', 'White'], ['k', 'Black']]) {
    const n = [...board].filter((c) => c === king).length;
    if (n !== 1) return `${side} has ${n} kings where a side has one`;
  }
  if (/[pP]/.test(ranks[0] + ranks[7])) return 'a pawn stands on the first or last rank';
  if (f[3] && f[3] !== '-' && !/^[a-h][36]$/.test(f[3])) return `the en passant square "${f[3]}" is no square behind a pawn`;
  if (f[4] && !/^\d+$/.test(f[4])) return `the halfmove clock "${f[4]}" is not a number`;
  if (f[5] && !/^[1-9]\d*$/.test(f[5])) return `the move number "${f[5]}" is not a number`;
  return null;
}

// A FEN (Chess960 castling files included) or a PGN: {tree} or {why} in words.
export function readPosition(text) {
  text = text.trim();
  const fields = text.split(/\s+/);
  if (fields[0].includes('/') && !/^\[|\d+\./.test(text)) return readFen(text);
  return readPgn(text);
}

function readFen(text) {
  const fields = text.trim().split(/\s+/);
  const fault = fenFault(text);
  if (fault) return { why: fault };
  try {
    const chess = new Chess(fields.join(' '));
    return { tree: createTree(chess.fen(), chess.fen(), null) };
  } catch (e) {
    const c960 = /[a-hA-H]/.test(fields[2] || '') && readChess960Fen(text);
    if (c960) return { tree: createTree(fields.join(' '), c960.fen, c960.rights) };
    return { why: `its castling rights "${fields[2]}" do not fit the kings and rooks` };
  }
}

const SAN = /^([NBRQK]?[a-h]?[1-8]?x?[a-h][1-8](=?[NBRQnbrq])?|[O0]-[O0](-[O0])?)[+#]?$/;

// A move in SAN at a node as {from, to, promotion}, or null if it is not legal there. A Chess960
// castle is the king onto the rook on that side.
export function moveOfSan(node, san) {
  const chess = new Chess(node.fen);
  const castle = /^[O0]-[O0](-[O0])?/.exec(san);
  if (castle && node.rights) {
    const kingside = !castle[1];
    for (const [king, rooks] of castleDestinations(chess, node.rights)) {
      const rook = rooks.find((r) => (r[0] > king[0]) === kingside);
      if (rook) return { from: king, to: rook };
    }
    return null;
  }
  try {
    const move = chess.move(castle ? san.replace(/0/g, 'O') : san);
    return { from: move.from, to: move.to, promotion: move.promotion };
  } catch (e) {
    return null;
  }
}

function playSan(tree, node, san) {
  const move = moveOfSan(node, san);
  return move && playFrom(tree, node, move.from, move.to, move.promotion);
}

// A game in PGN with its variations and comments (the first game of the text).
function readPgn(text) {
  const headers = {};
  const body = text.replace(/^\s*\[(\w+)\s+"((?:[^"\\]|\\.)*)"\]\s*$/gm, (_, key, value) => {
    headers[key] = value.replace(/\\(.)/g, '$1');
    return '';
  });
  let tree = createTree(START, START, null);
  if (headers.FEN) {
    const start = readFen(headers.FEN);
    if (start.why) return { why: `its FEN header is no position: ${start.why}` };
    tree = start.tree;
  }
  const tokens = body.match(/\{[^}]*\}?|;[^\n]*|\$\d+|[()]|[^\s(){};]+/g) || [];
  let node = tree.root;  // where the next move is played
  let last = null;       // the last move, which a variation replaces
  const open = [];
  let moves = 0;
  for (const token of tokens) {
    if (token[0] === '{') {
      if (!token.endsWith('}')) return { why: `it is not PGN: the comment "${token.slice(0, 20)}" is not closed with "}"` };
      if (last) last.comment = token.slice(1, -1).trim().replace(/\s+/g, ' ');
      continue;
    }
    if (token[0] === ';' || token[0] === '$') continue;
    if (token === '(') {
      if (!last) return { why: 'it is not PGN: a variation "(" comes before any move' };
      open.push({ node, last });
      node = last.parent;
      last = null;
      continue;
    }
    if (token === ')') {
      if (!open.length) return { why: 'it is not PGN: a ")" closes no variation' };
      ({ node, last } = open.pop());
      continue;
    }
    if (/^(1-0|0-1|1\/2-1\/2|\*)$/.test(token)) {
      if (open.length) continue;
      if (!headers.Result) headers.Result = token;
      break;
    }
    const numbered = /^\d+\.+(.*)$/.exec(token);
    const san = (numbered ? numbered[1] : token).replace(/[!?]+$/, '');
    if (!san) continue;
    if (!SAN.test(san)) return { why: `it is neither FEN nor PGN: "${token}" is no move` };
    const child = playSan(tree, node, san);
    if (!child) {
      const number = moveNumber(node.fen, true);
      return { why: `the move ${number}${number.endsWith('...') ? '' : ' '}${san} is not legal where it is played` };
    }
    node = last = child;
    moves++;
  }
  if (open.length) return { why: 'it is not PGN: a variation "(" is not closed with ")"' };
  if (!moves && !Object.keys(headers).length) return { why: 'it is neither FEN nor PGN' };
  tree.headers = headers;
  return { tree };
}

// An engine line (UCI moves) from a node in SAN with move numbers, as far as its moves are legal.
export function numberedLine(sans, fen) {
  const f = fen.split(' ');
  let white = f[1] === 'w', number = Number(f[5]);
  const out = [];
  sans.forEach((san, i) => {
    if (white) out.push(`${number}.`);
    else if (i === 0) out.push(`${number}...`);
    out.push(san);
    if (!white) number++;
    white = !white;
  });
  return out.join(' ');
}

// The tree as PGN: the headers, the main line with its variations in brackets, the result.
export function writePgn(tree, headers, result) {
  const lines = [];
  const all = { Event: '?', Site: 'Velloric web page', Date: new Date().toISOString().slice(0, 10).replace(/-/g, '.'),
                Round: '-', White: '?', Black: '?', Result: result, ...headers };
  if (tree.startFen !== START) {
    all.SetUp = '1';
    all.FEN = tree.startFen;
  }
  if (tree.chess960) all.Variant = 'Chess960';
  for (const [k, v] of Object.entries(all)) lines.push(`[${k} "${String(v).replace(/["\\]/g, '')}"]`);
  const words = [];
  const moveText = (node, forced) => {
    const number = moveNumber(node.parent.fen, forced);
    return (number ? number + ' ' : '') + node.move.san + (node.mark || '') +
           (node.comment ? ` {${node.comment.replace(/}/g, ')')}}` : '');
  };
  const walk = (node, forced) => {
    while (node.children.length) {
      const [main, ...others] = node.children;
      words.push(moveText(main, forced));
      forced = false;
      for (const v of others) {
        words.push('(' + moveText(v, true));
        walk(v, false);
        words[words.length - 1] += ')';
        forced = true;
      }
      node = main;
    }
  };
  walk(tree.root, true);
  words.push(result);
  let text = '', row = '';
  for (const w of words) {
    if (row && row.length + w.length + 1 > 79) {
      text += row + '\n';
      row = w;
    } else row = row ? row + ' ' + w : w;
  }
  return lines.join('\n') + '\n\n' + text + row + '\n';
}
