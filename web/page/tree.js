// The game as a tree of positions: the first child of a node is its main line, the others are
// variations entered on the board or played out from the engine's lines. Each node keeps its
// position (chess.js's FEN, and a Chess960 game's castling rights, which chess.js cannot hold)
// and what the analysis found there.
import { Chess } from '/vendor/chess.js/chess.js';
import { playCastle, noteMove } from './chess960.js';

// startFen: the start as the engine gets it; fen, rights: the same for chess.js and chess960.js.
export function createTree(startFen, fen, rights) {
  const root = { id: 0, parent: null, children: [], move: null, fen, rights, ply: 0, eval: null, mark: '' };
  return { startFen, root, nodes: new Map([[0, root]]), nextId: 1, chess960: rights !== null };
}

export function pathTo(node) {
  const path = [];
  for (let n = node; n.parent; n = n.parent) path.push(n);
  return path.reverse();
}

export function mainline(tree) {
  const line = [tree.root];
  while (line.at(-1).children.length) line.push(line.at(-1).children[0]);
  return line;
}

export function lastOfMainline(tree) { return mainline(tree).at(-1); }

// The position at a node with the moves that led to it, so that chess.js sees repetitions. A
// Chess960 castle is made outside chess.js: the history starts again after it (a castle cannot be
// repeated across).
export function chessAt(tree, node) {
  let chess = new Chess(tree.root.fen);
  for (const n of pathTo(node)) {
    if (n.move.castle) chess = new Chess(n.fen);
    else chess.move({ from: n.move.from, to: n.move.to, promotion: n.move.promotion });
  }
  return chess;
}

// Plays a move from a node: the child it leads to (an existing one if the move was played there
// before). Throws if the move is not legal.
export function playFrom(tree, node, from, to, promotion) {
  let chess = chessAt(tree, node);
  const rights = node.rights && structuredClone(node.rights);
  let move;
  const castled = rights && playCastle(chess, rights, from, to);
  if (castled) {
    chess = castled.chess;
    move = { ...castled.move, castle: true };
  } else {
    const made = chess.move({ from, to, promotion });
    if (rights) noteMove(rights, made);
    move = { san: made.san, uci: made.from + made.to + (made.promotion || ''), from: made.from, to: made.to,
             promotion: made.promotion };
  }
  const known = node.children.find((c) => c.move.uci === move.uci);
  if (known) return known;
  const child = { id: tree.nextId++, parent: node, children: [], move, fen: chess.fen(), rights,
                  ply: node.ply + 1, eval: null, mark: '' };
  node.children.push(child);
  tree.nodes.set(child.id, child);
  return child;
}

// Plays moves in UCI notation from a node as far as they are legal: the last node reached.
export function playLine(tree, node, ucis) {
  for (const uci of ucis) {
    try {
      node = playFrom(tree, node, uci.slice(0, 2), uci.slice(2, 4), uci[4]);
    } catch (e) {
      break;
    }
  }
  return node;
}

// Removes a node and what follows it.
export function cut(tree, node) {
  const siblings = node.parent.children;
  siblings.splice(siblings.indexOf(node), 1);
  const drop = [node];
  while (drop.length) {
    const n = drop.pop();
    tree.nodes.delete(n.id);
    drop.push(...n.children);
  }
}

// The position command that reaches the node.
export function positionCommand(tree, node) {
  const moves = pathTo(node).map((n) => n.move.uci);
  const start = tree.startFen === START ? 'position startpos' : `position fen ${tree.startFen}`;
  return moves.length ? `${start} moves ${moves.join(' ')}` : start;
}

export const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

// The FEN of the node for people and engines: a Chess960 position's castling rights as the rooks'
// files (Shredder-FEN).
export function fenOf(node) {
  if (!node.rights) return node.fen;
  const f = node.fen.split(' ');
  const r = node.rights;
  const castling = [r.white.king, r.white.queen].filter(Boolean).map((c) => c.toUpperCase()).join('') +
                   [r.black.king, r.black.queen].filter(Boolean).join('');
  f[2] = castling || '-';
  return f.join(' ');
}

// Move numbers: the number before a move, or '' inside a run of moves.
export function moveNumber(fen, forced) {
  const f = fen.split(' ');
  if (f[1] === 'w') return `${f[5]}.`;
  return forced ? `${f[5]}...` : '';
}
