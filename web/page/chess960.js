// Chess960 castling for the page. chess.js knows only the usual castles, so in a Chess960 game its
// position carries no castling rights; they are kept here as the files of the rooks that may still
// castle ({white: {king: 'h', queen: 'b'}, black: {...}}, null for none) and the castles are made
// here: the king onto its own rook, as UCI_Chess960 writes them ("e1h1").
import { Chess } from '/vendor/chess.js/chess.js';

const FILES = 'abcdefgh';
const rankOf = (color) => (color === 'white' ? '1' : '8');
const letter = (color) => (color === 'white' ? 'w' : 'b');

function kingSquare(chess, color) {
  for (const f of FILES) {
    const p = chess.get(f + rankOf(color));
    if (p && p.type === 'k' && p.color === letter(color)) return f + rankOf(color);
  }
  return null;
}

// The squares from a to b on one rank, both included.
function span(a, b) {
  const i = FILES.indexOf(a[0]), j = FILES.indexOf(b[0]);
  return FILES.slice(Math.min(i, j), Math.max(i, j) + 1).split('').map((f) => f + a[1]);
}

// A FEN with Chess960 castling rights (Shredder-FEN files such as "HBhb", or KQkq meaning the
// outermost rooks): the FEN chess.js can load (rights "-") and the rights, or null if the
// castling field does not fit the position.
export function readChess960Fen(fen) {
  const fields = fen.trim().split(/\s+/);
  if (fields.length < 4) return null;
  const rights = { white: { king: null, queen: null }, black: { king: null, queen: null } };
  const board = new Chess();
  try {
    board.load([fields[0], fields[1], '-', fields[3], fields[4] || '0', fields[5] || '1'].join(' '));
  } catch (e) {
    return null;
  }
  if (fields[2] !== '-') {
    for (const c of fields[2]) {
      const color = c === c.toUpperCase() ? 'white' : 'black';
      const king = kingSquare(board, color);
      if (!king) return null;
      const rooks = FILES.split('').filter((f) => {
        const p = board.get(f + rankOf(color));
        return p && p.type === 'r' && p.color === letter(color);
      });
      let file = c.toLowerCase();
      if (file === 'k') file = rooks.filter((f) => f > king[0]).pop();
      else if (file === 'q') file = rooks.find((f) => f < king[0]);
      if (!file || !rooks.includes(file)) return null;
      rights[color][file > king[0] ? 'king' : 'queen'] = file;
    }
  }
  return { fen: board.fen(), rights };
}

// The castle of the side to move on one side ('king' or 'queen'), if it is legal now.
function castle(chess, rights, side) {
  const color = chess.turn() === 'w' ? 'white' : 'black';
  const file = rights[color][side];
  const king = kingSquare(chess, color);
  if (!file || !king || chess.inCheck()) return null;
  const rank = rankOf(color), rook = file + rank;
  const kingTo = (side === 'king' ? 'g' : 'c') + rank, rookTo = (side === 'king' ? 'f' : 'd') + rank;
  for (const sq of [...span(king, kingTo), ...span(rook, rookTo)]) {
    if (sq !== king && sq !== rook && chess.get(sq)) return null;
  }
  // The king may pass no attacked square, the castling pieces lifted.
  const lifted = new Chess(chess.fen());
  lifted.remove(king);
  lifted.remove(rook);
  const them = color === 'white' ? 'b' : 'w';
  if (span(king, kingTo).some((sq) => lifted.isAttacked(sq, them))) return null;
  return { side, king, rook, kingTo, rookTo, color };
}

// The castles of the side to move: king square -> rook squares, for the board's destinations.
export function castleDestinations(chess, rights) {
  const dests = new Map();
  for (const side of ['king', 'queen']) {
    const c = castle(chess, rights, side);
    if (c) dests.set(c.king, [...(dests.get(c.king) || []), c.rook]);
  }
  return dests;
}

// Plays from -> to if it is a castle (the king onto its rook): the new position and the move
// ({san, uci, from, to}), or null if it is no castle.
export function playCastle(chess, rights, from, to) {
  for (const side of ['king', 'queen']) {
    const c = castle(chess, rights, side);
    if (!c || c.king !== from || c.rook !== to) continue;
    const next = new Chess(chess.fen());
    const king = next.get(c.king), rook = next.get(c.rook);
    next.remove(c.king);
    next.remove(c.rook);
    next.put(king, c.kingTo);
    next.put(rook, c.rookTo);
    const f = next.fen().split(' ');
    f[1] = f[1] === 'w' ? 'b' : 'w';
    f[2] = '-';
    f[3] = '-';
    f[4] = String(Number(f[4]) + 1);
    if (f[1] === 'w') f[5] = String(Number(f[5]) + 1);
    const after = new Chess(f.join(' '));
    rights[c.color] = { king: null, queen: null };
    let san = side === 'king' ? 'O-O' : 'O-O-O';
    if (after.isCheckmate()) san += '#';
    else if (after.inCheck()) san += '+';
    return { chess: after, move: { san, uci: c.king + c.rook, from: c.king, to: c.kingTo } };
  }
  return null;
}

// After a move chess.js made: the rights a king or rook move, or a capture on a rook's square, ends.
export function noteMove(rights, move) {
  const mover = move.color === 'w' ? 'white' : 'black', other = mover === 'white' ? 'black' : 'white';
  if (move.piece === 'k') rights[mover] = { king: null, queen: null };
  for (const side of ['king', 'queen']) {
    if (rights[mover][side] && move.from === rights[mover][side] + rankOf(mover)) rights[mover][side] = null;
    if (rights[other][side] && move.to === rights[other][side] + rankOf(other)) rights[other][side] = null;
  }
}
