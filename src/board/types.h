#pragma once
// Numbering shared by every subsystem: squares, colours, piece types and codes.
#include <cstdint>

using Bitboard = uint64_t;
using Move = uint16_t;

enum : int { WHITE = 0, BLACK = 1 };
enum : int { PAWN = 0, KNIGHT = 1, BISHOP = 2, ROOK = 3, QUEEN = 4, KING = 5 };

constexpr int EMPTY = 26;  // makePiece(6, 2): type and colour slots that absorb empty captures

constexpr int WHITE_KING_RIGHT = 1;
constexpr int WHITE_QUEEN_RIGHT = 2;
constexpr int BLACK_KING_RIGHT = 4;
constexpr int BLACK_QUEEN_RIGHT = 8;

constexpr int MAX_MOVES = 256;  // room every caller provides for a generated move list

constexpr int MATE = 32000;
constexpr int MAX_PLY = 128;
constexpr int MATE_IN_MAX = MATE - MAX_PLY;
constexpr int VALUE_NONE = 32001;
constexpr int TB_WIN_SCORE = 31871;

constexpr int fileOf(int sq) { return sq & 7; }
constexpr int rankOf(int sq) { return sq >> 3; }
constexpr int square(int rank, int file) { return 8 * rank + file; }
constexpr int relativeRankOf(int colour, int sq) { return colour == WHITE ? rankOf(sq) : 7 - rankOf(sq); }

constexpr int makePiece(int type, int colour) { return 4 * type + colour; }
constexpr int pieceType(int piece) { return piece >> 2; }
constexpr int pieceColour(int piece) { return piece & 3; }

inline constexpr const char* PieceLabel[2] = {"PNBRQK", "pnbrqk"};
