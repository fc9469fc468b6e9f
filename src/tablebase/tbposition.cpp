/*
 * Generates and plays moves on the tables' own compact position, taking bit operations and attack
 * sets from the engine. The generators append pseudo-legal moves to the caller's buffer and return
 * its new end, with no bounds check and no terminator. Such a move may leave the mover's king
 * attacked, so legality is settled by do_move, which writes the next position and tests it with
 * tb_king_attacked. Castling is not generated. No state is kept between calls.
 */
#include "tablebase/tbposition.h"

#include "board/attacks.h"
#include "board/bitboards.h"

Bitboard tb_king_attacks(int sq) { return kingAttacks(sq); }
Bitboard tb_knight_attacks(int sq) { return knightAttacks(sq); }
Bitboard tb_bishop_attacks(int sq, Bitboard occupied) { return bishopAttacks(sq, occupied); }
Bitboard tb_rook_attacks(int sq, Bitboard occupied) { return rookAttacks(sq, occupied); }
Bitboard tb_queen_attacks(int sq, Bitboard occupied) { return queenAttacks(sq, occupied); }
// The engine's function takes the colour first; both parameters here are plain ints, so swapped
// arguments would still compile.
Bitboard tb_pawn_attacks(int sq, int colour) { return pawnAttacks(colour, sq); }
int tb_pop_count(Bitboard b) { return popcount(b); }
int tb_lsb(Bitboard b) { return getlsb(b); }
int tb_pop_lsb(Bitboard* b) { return poplsb(b); }

namespace {

// Square 0 is a1 and each rank fills one byte, so rank 7 starts at bit 48.
constexpr Bitboard RANK_1 = 0xFFull;
constexpr Bitboard RANK_2 = 0xFFull << 8;
constexpr Bitboard RANK_7 = 0xFFull << 48;
constexpr Bitboard RANK_8 = 0xFFull << 56;
constexpr Bitboard LAST_RANKS = RANK_1 | RANK_8;

// turn is 1 for white while the engine's WHITE is 0, so it cannot stand in for a colour; code that
// needs one maps it with pos.turn ? WHITE : BLACK.
inline Bitboard us_of(const TBPosition& pos) { return pos.turn ? pos.white : pos.black; }
inline Bitboard them_of(const TBPosition& pos) { return pos.turn ? pos.black : pos.white; }

inline TBMove* add_targets(TBMove* moves, int from, Bitboard targets) {
    while (targets) *moves++ = tb_make_move(from, tb_pop_lsb(&targets));
    return moves;
}

// The order matters at the root: among equally ranked wins or losses the earliest generated move
// is kept, so a queen promotion is preferred to a rook promotion of the same rank.
inline TBMove* add_promotions(TBMove* moves, int from, int to) {
    *moves++ = tb_make_move(from, to, TB_PROMO_QUEEN);
    *moves++ = tb_make_move(from, to, TB_PROMO_KNIGHT);
    *moves++ = tb_make_move(from, to, TB_PROMO_ROOK);
    *moves++ = tb_make_move(from, to, TB_PROMO_BISHOP);
    return moves;
}

inline TBMove* add_pawn_targets(TBMove* moves, int from, Bitboard targets) {
    while (targets) {
        int to = tb_pop_lsb(&targets);
        // One mask serves both colours, since a pawn never moves towards its own first rank.
        if (bit(to) & LAST_RANKS)
            moves = add_promotions(moves, from, to);
        else
            *moves++ = tb_make_move(from, to);
    }
    return moves;
}

// King, queens, rooks, bishops, knights: every target within the given mask.
TBMove* gen_piece_moves(const TBPosition& pos, TBMove* moves, Bitboard mask) {
    const Bitboard us = us_of(pos);
    const Bitboard occ = pos.white | pos.black;
    // The mask alone keeps a piece off its own side's squares: gen_moves passes ~us, gen_captures
    // passes them.
    Bitboard b = pos.kings & us;
    while (b) {
        int sq = tb_pop_lsb(&b);
        moves = add_targets(moves, sq, tb_king_attacks(sq) & mask);
    }
    b = pos.queens & us;
    while (b) {
        int sq = tb_pop_lsb(&b);
        moves = add_targets(moves, sq, tb_queen_attacks(sq, occ) & mask);
    }
    b = pos.rooks & us;
    while (b) {
        int sq = tb_pop_lsb(&b);
        moves = add_targets(moves, sq, tb_rook_attacks(sq, occ) & mask);
    }
    b = pos.bishops & us;
    while (b) {
        int sq = tb_pop_lsb(&b);
        moves = add_targets(moves, sq, tb_bishop_attacks(sq, occ) & mask);
    }
    b = pos.knights & us;
    while (b) {
        int sq = tb_pop_lsb(&b);
        moves = add_targets(moves, sq, tb_knight_attacks(sq) & mask);
    }
    return moves;
}

}  // namespace

// Code 9 gives colour 1 and type 1, the black pawns; 0, 7, 8 and 15 name no type, and 16 or more
// no colour.
Bitboard get_pieces(const TBPosition& pos, int code) {
    const int colour = code >> 3;
    if (colour > 1) return 0;
    const Bitboard side = colour ? pos.black : pos.white;
    switch (code & 7) {
        case 1: return side & pos.pawns;
        case 2: return side & pos.knights;
        case 3: return side & pos.bishops;
        case 4: return side & pos.rooks;
        case 5: return side & pos.queens;
        case 6: return side & pos.kings;
        default: return 0;
    }
}

TBMove* gen_moves(const TBPosition& pos, TBMove* moves) {
    const Bitboard us = us_of(pos), them = them_of(pos);
    const Bitboard occ = us | them;
    const int colour = pos.turn ? WHITE : BLACK;
    moves = gen_piece_moves(pos, moves, ~us);
    Bitboard b = pos.pawns & us;
    while (b) {
        int sq = tb_pop_lsb(&b);
        const Bitboard attacks = tb_pawn_attacks(sq, colour);
        // The en-passant square is empty, so it is not in attacks & them and the move is not
        // generated twice.
        if (pos.ep && (attacks & bit(pos.ep))) *moves++ = tb_make_move(sq, pos.ep);
        Bitboard targets = attacks & them;
        // Pawns must not stand on the first or last rank, or this square would fall off the board.
        const int ahead = pos.turn ? sq + 8 : sq - 8;
        if (!(occ & bit(ahead))) {
            targets |= bit(ahead);
            const Bitboard start = pos.turn ? RANK_2 : RANK_7;
            // For a pawn off its start rank this may be no square at all (48 + 16 = 64); the start
            // test comes first so that it is never used then.
            const int twoAhead = pos.turn ? sq + 16 : sq - 16;
            if ((bit(sq) & start) && !(occ & bit(twoAhead))) targets |= bit(twoAhead);
        }
        moves = add_pawn_targets(moves, sq, targets);
    }
    return moves;
}

// Moves that change the material: captures, en passant, and also promotions by a plain push.
TBMove* gen_captures(const TBPosition& pos, TBMove* moves) {
    const Bitboard us = us_of(pos), them = them_of(pos);
    const Bitboard occ = us | them;
    const int colour = pos.turn ? WHITE : BLACK;
    moves = gen_piece_moves(pos, moves, them);
    Bitboard b = pos.pawns & us;
    while (b) {
        int sq = tb_pop_lsb(&b);
        const Bitboard attacks = tb_pawn_attacks(sq, colour);
        if (pos.ep && (attacks & bit(pos.ep))) *moves++ = tb_make_move(sq, pos.ep);
        moves = add_pawn_targets(moves, sq, attacks & them);
        const Bitboard seventh = pos.turn ? RANK_7 : RANK_2;
        const int ahead = pos.turn ? sq + 8 : sq - 8;
        if ((bit(sq) & seventh) && !(occ & bit(ahead))) moves = add_promotions(moves, sq, ahead);
    }
    return moves;
}

// Single and double pushes only. A push to the last rank yields its four promotions here as well
// as in gen_captures, so joining both lists would repeat them.
TBMove* gen_pawn_pushes(const TBPosition& pos, TBMove* moves) {
    const Bitboard us = us_of(pos);
    const Bitboard occ = pos.white | pos.black;
    Bitboard b = pos.pawns & us;
    while (b) {
        int sq = tb_pop_lsb(&b);
        const int ahead = pos.turn ? sq + 8 : sq - 8;
        if (occ & bit(ahead)) continue;
        Bitboard targets = bit(ahead);
        const Bitboard start = pos.turn ? RANK_2 : RANK_7;
        const int twoAhead = pos.turn ? sq + 16 : sq - 16;
        if ((bit(sq) & start) && !(occ & bit(twoAhead))) targets |= bit(twoAhead);
        moves = add_pawn_targets(moves, sq, targets);
    }
    return moves;
}

bool tb_king_attacked(const TBPosition& pos, int colour) {
    const Bitboard own = colour == WHITE ? pos.white : pos.black;
    const Bitboard enemy = colour == WHITE ? pos.black : pos.white;
    const Bitboard king = pos.kings & own;
    if (!king) return true;  // a side without its king counts as lost
    const int sq = tb_lsb(king);
    const Bitboard occ = pos.white | pos.black;
    // Looks outward from the king: a piece attacks it if the same kind of piece on the king's
    // square would reach that piece. Pawns need the king's own colour for this: a white king on e1
    // looks at d2 and f2, from where black pawns attack e1.
    return (tb_king_attacks(sq) & pos.kings & enemy) || (tb_rook_attacks(sq, occ) & (pos.rooks | pos.queens) & enemy) ||
           (tb_bishop_attacks(sq, occ) & (pos.bishops | pos.queens) & enemy) ||
           (tb_knight_attacks(sq) & pos.knights & enemy) || (tb_pawn_attacks(sq, colour) & pos.pawns & enemy);
}

// Needs no test for a diagonal step: the square a push would come from holds the enemy pawn that
// has just advanced two.
bool tb_is_en_passant(const TBPosition& pos, TBMove move) {
    const Bitboard us = us_of(pos);
    return pos.ep && tb_move_to(move) == pos.ep && (pos.pawns & us & bit(tb_move_from(move)));
}

// out must be a different object from pos, whose fields are still read after out has been partly
// written. out is filled in even when the result is false.
bool do_move(TBPosition& out, const TBPosition& pos, TBMove move) {
    const int from = tb_move_from(move), to = tb_move_to(move);
    const Bitboard fromBit = bit(from), toBit = bit(to);
    const Bitboard clear = ~(fromBit | toBit);
    // Empties both squares on every board, then sets the target where the mover stood. A captured
    // piece thus disappears without a branch of its own, except in en passant.
    auto moved = [&](Bitboard b) { return (b & clear) | ((b & fromBit) ? toBit : 0); };

    out.turn = 1 - pos.turn;
    out.ep = 0;
    out.white = moved(pos.white);
    out.black = moved(pos.black);
    out.kings = moved(pos.kings);
    out.queens = moved(pos.queens);
    out.rooks = moved(pos.rooks);
    out.bishops = moved(pos.bishops);
    out.knights = moved(pos.knights);
    out.pawns = moved(pos.pawns);

    // moved() has already put the pawn on the target, so only its type changes here; the colour
    // board is right as it is.
    if (const int promo = tb_move_promotes(move)) {
        out.pawns &= ~toBit;
        if (promo == TB_PROMO_QUEEN)
            out.queens |= toBit;
        else if (promo == TB_PROMO_ROOK)
            out.rooks |= toBit;
        else if (promo == TB_PROMO_BISHOP)
            out.bishops |= toBit;
        else
            out.knights |= toBit;
        out.rule50 = 0;
    } else if (pos.pawns & fromBit) {
        out.rule50 = 0;
        if (pos.turn && rankOf(from) == 1 && to == from + 16) {
            // ep is set only when an enemy pawn stands ready to capture. After e2-e4 (12 to 28)
            // the square is e3 (20), and white pawn attacks from there give d4 and f4, the squares
            // a black pawn would capture from. That capture may still prove illegal.
            if (tb_pawn_attacks(from + 8, WHITE) & pos.black & pos.pawns) out.ep = static_cast<uint8_t>(from + 8);
        } else if (!pos.turn && rankOf(from) == 6 && to == from - 16) {
            if (tb_pawn_attacks(from - 8, BLACK) & pos.white & pos.pawns) out.ep = static_cast<uint8_t>(from - 8);
        } else if (pos.ep && to == pos.ep) {
            // The captured pawn stands behind the target, where moved() does not reach: white
            // e5xd6 goes to 43 and removes the pawn on 35.
            const Bitboard captured = ~bit(pos.turn ? to - 8 : to + 8);
            out.white &= captured;
            out.black &= captured;
            out.pawns &= captured;
        }
    } else {
        // saturates: only zero and non-zero matter, and a long count must not wrap to zero
        out.rule50 =
            ((pos.white | pos.black) & toBit) ? 0 : static_cast<uint8_t>(pos.rule50 < 255 ? pos.rule50 + 1 : 255);
    }

    // The side tested is the one that has just moved, hence pos.turn and not out.turn.
    return !tb_king_attacked(out, pos.turn ? WHITE : BLACK);
}

// Castling rights have no field here and are dropped silently, so a board that has them must be
// turned away beforehand, as root_for_tables does.
TBPosition tb_position_from_board(const Board& board) {
    TBPosition pos;
    pos.white = board.byColour[WHITE];
    pos.black = board.byColour[BLACK];
    pos.kings = board.byType[KING];
    pos.queens = board.byType[QUEEN];
    pos.rooks = board.byType[ROOK];
    pos.bishops = board.byType[BISHOP];
    pos.knights = board.byType[KNIGHT];
    pos.pawns = board.byType[PAWN];
    pos.rule50 = 0;
    pos.ep = 0;
    pos.turn = board.sideToMove == WHITE ? 1 : 0;
    return pos;
}
