#pragma once
// The tablebase code's own compact position, its 16-bit moves, generators and move maker.
#include <cstdint>

#include "board/board.h"

struct TBPosition {
    Bitboard white, black, kings, queens, rooks, bishops, knights, pawns;
    uint8_t rule50;  // plies since the last capture or pawn move
    uint8_t ep;      // en-passant target square, 0 when none (a1 never is one)
    uint8_t turn;    // 1 when white is to move
};

// to-square in bits 0-5, from-square in bits 6-11, promotion in bits 12-14
using TBMove = uint16_t;

enum : int { TB_PROMO_NONE = 0, TB_PROMO_QUEEN = 1, TB_PROMO_ROOK = 2, TB_PROMO_BISHOP = 3, TB_PROMO_KNIGHT = 4 };

constexpr int TB_MAX_MOVES = 256;  // room for the moves of any position of at most six pieces

constexpr int tb_move_to(TBMove m) { return m & 63; }
constexpr int tb_move_from(TBMove m) { return (m >> 6) & 63; }
constexpr int tb_move_promotes(TBMove m) { return (m >> 12) & 7; }
constexpr TBMove tb_make_move(int from, int to, int promo = TB_PROMO_NONE) {
    return static_cast<TBMove>(to | (from << 6) | (promo << 12));
}

// Forwarders to the engine's bit operations and attack tables; colours are the engine's (WHITE 0).
Bitboard tb_king_attacks(int sq);
Bitboard tb_knight_attacks(int sq);
Bitboard tb_bishop_attacks(int sq, Bitboard occupied);
Bitboard tb_rook_attacks(int sq, Bitboard occupied);
Bitboard tb_queen_attacks(int sq, Bitboard occupied);
Bitboard tb_pawn_attacks(int sq, int colour);
int tb_pop_count(Bitboard b);
int tb_lsb(Bitboard b);
int tb_pop_lsb(Bitboard* b);

// Pieces of a code colour * 8 + type (type 1 pawn .. 6 king, colour 0 white); other codes: none.
Bitboard get_pieces(const TBPosition& pos, int code);

TBMove* gen_moves(const TBPosition& pos, TBMove* moves);
TBMove* gen_captures(const TBPosition& pos, TBMove* moves);
TBMove* gen_pawn_pushes(const TBPosition& pos, TBMove* moves);

// Writes the position after the move into out; false when the mover's king is left attacked.
bool do_move(TBPosition& out, const TBPosition& pos, TBMove move);

// Is the king of the given engine colour attacked in pos by the other colour?
bool tb_king_attacked(const TBPosition& pos, int colour);

// Is the move an en-passant capture in pos?
bool tb_is_en_passant(const TBPosition& pos, TBMove move);

// The record of a Board; rule50 and ep are left 0 (the root procedure fills them itself).
TBPosition tb_position_from_board(const Board& board);
