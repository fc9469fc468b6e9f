/*
 * Answers a root position from the tables instead of by search. Both public entries first pass the
 * board through root_for_tables, then rank each root move by probing the position after it, and
 * convert results to engine moves that must also appear in the engine's own legal move list.
 * tablebasesProbeDTZ returns one best move scored by the root's distance, while tablebasesRankRoot
 * returns the whole list with a score per move. Any failed probe or conversion abandons the
 * answer, so no partial ranking is used.
 */
#include "tablebase/root.h"

#include <algorithm>
#include <cstdio>

#include "board/attack_queries.h"
#include "board/bitboards.h"
#include "movegen/movegen.h"
#include "tablebase/probe.h"
#include "tablebase/registry.h"
#include "tablebase/tablebase.h"

namespace {

// The largest int16_t value; selection and sorting must keep it apart from real ranks, since it
// would otherwise pass for a very slow win.
constexpr int RANK_ILLEGAL = 32767;

// Generated moves may leave the king in check, so a move counts as an escape only if do_move
// accepts it. The attack test comes first, which keeps stalemate from passing as mate.
bool is_checkmate(const TBPosition& pos) {
    if (!tb_king_attacked(pos, pos.turn ? WHITE : BLACK)) return false;
    TBMove moves[TB_MAX_MOVES];
    TBMove* end = gen_moves(pos, moves);
    for (TBMove* m = moves; m < end; m++) {
        TBPosition next;
        if (do_move(next, pos, *m)) return false;
    }
    return true;
}

// The board holds a position the tables can describe, and the side not to move is not in check.
bool root_is_consistent(const Board& board) {
    // The plain bitboard checks come before the conversion, so the attack test runs only on a
    // board with one king per side and no overlapping pieces.
    const Bitboard white = board.byColour[WHITE], black = board.byColour[BLACK];
    if (white & black) return false;
    Bitboard all = 0;
    for (int type = PAWN; type <= KING; type++) {
        // Comparing each type with the union so far catches a square claimed by two piece types,
        // which the final union alone would hide.
        if (all & board.byType[type]) return false;
        all |= board.byType[type];
    }
    if (all != (white | black)) return false;
    if (board.byType[PAWN] & (Ranks[0] | Ranks[7])) return false;
    if (popcount(board.byType[KING] & white) != 1 || popcount(board.byType[KING] & black) != 1) return false;
    TBPosition pos = tb_position_from_board(board);
    return !tb_king_attacked(pos, board.sideToMove == WHITE ? BLACK : WHITE);
}

Move to_engine_move(const TBPosition& root, const Board& board, TBMove m) {
    const int from = tb_move_from(m), to = tb_move_to(m);
    const Bitboard us = root.turn ? root.white : root.black;
    // An ep of 0 means none. The pawn test matters because another piece may move to that square
    // as a normal move; a pawn of the side to move can reach it only by capturing.
    if (root.ep && to == root.ep && (root.pawns & us & (1ull << from)))
        return makeMove(from, board.enPassantSquare, ENPASS_MOVE);
    switch (tb_move_promotes(m)) {
        case TB_PROMO_QUEEN: return makeMove(from, to, PROMOTION_MOVE, 3);
        case TB_PROMO_ROOK: return makeMove(from, to, PROMOTION_MOVE, 2);
        case TB_PROMO_BISHOP: return makeMove(from, to, PROMOTION_MOVE, 1);
        case TB_PROMO_KNIGHT: return makeMove(from, to, PROMOTION_MOVE, 0);
        default: return makeMove(from, to, NORMAL_MOVE);
    }
}

bool is_legal_engine_move(const Board& root, Move move) {
    // The generator gets a copy, so the caller's board stays unchanged.
    Board board = root;
    Move moves[MAX_MOVES];
    const int count = genAllLegalMoves(board, moves);
    return std::find(moves, moves + count, move) != moves + count;
}

// The rank of every move of root (RANK_ILLEGAL where do_move rejects it) and the number of
// drawing moves; false when a probe fails.
bool rank_root_moves(const TBPosition& root, int dtz, const TBMove* moves, int count, int16_t* ranks,
                     int* draws_out) {
    // Starts at 1 because the checkmate branch makes no probe and would otherwise leave it unset.
    int success = 1;
    int draws = 0;
    for (int i = 0; i < count; i++) {
        TBPosition next;
        if (!do_move(next, root, moves[i])) {
            ranks[i] = RANK_ILLEGAL;
            continue;
        }
        int rank;
        // Mate ends the game at once, so it takes the smallest winning rank and no probe is made.
        if (dtz > 0 && is_checkmate(next)) {
            rank = 1;
        } else if (next.rule50 == 0) {
            // A zeroing move restarts the count, so only the result class matters. The probe
            // speaks for the opponent, hence the negation: w = -2, a loss for them, reads entry 4,
            // and w = 2 reads entry 0.
            const int w = probe_wdl(next, &success);
            rank = wdl_to_dtz[2 - w];
        } else {
            const int d = probe_dtz(next, &success);
            // Flips the sign to the mover's view and adds the ply just played: d = -5 becomes 6, d
            // = 5 becomes -6, and a draw stays 0.
            rank = d < 0 ? 1 - d : d == 0 ? 0 : -d - 1;
        }
        if (!success) return false;
        if (rank == 0) draws++;
        ranks[i] = static_cast<int16_t>(rank);
    }
    *draws_out = draws;
    return true;
}

}  // namespace

bool tb_probe_root_impl(const TBPosition& root, TBMove* move, int* dtz_out) {
    int success;
    const int dtz = probe_dtz(root, &success);
    if (!success) return false;

    TBMove moves[TB_MAX_MOVES];
    TBMove* end = gen_moves(root, moves);
    const int count = static_cast<int>(end - moves);
    if (count == 0) return false;

    int16_t ranks[TB_MAX_MOVES];
    int draws = 0;
    if (!rank_root_moves(root, dtz, moves, count, ranks, &draws)) return false;

    int chosen = -1;
    if (dtz > 0) {
        // The smallest positive rank makes progress soonest, and the upper limit shuts out
        // RANK_ILLEGAL. On a tie the earlier generated move stays.
        for (int i = 0; i < count; i++)
            if (ranks[i] >= 1 && ranks[i] <= 32766 && (chosen < 0 || ranks[i] < ranks[chosen])) chosen = i;
    } else if (dtz < 0) {
        // The most negative rank holds out longest; illegal moves are positive and drop out by
        // sign.
        for (int i = 0; i < count; i++)
            if (ranks[i] < 0 && (chosen < 0 || ranks[i] < ranks[chosen])) chosen = i;
    } else {
        if (draws == 0) return false;
        // The material key picks among the drawing moves, so the same position gives the same
        // choice on each call. With 3 draws and a remainder of 1, the second drawing move is
        // taken. The check above also prevents a division by zero.
        uint64_t r = calc_key(root, root.turn ? 0 : 1) % static_cast<uint64_t>(draws);
        for (int i = 0; i < count; i++)
            if (ranks[i] == 0 && r-- == 0) {
                chosen = i;
                break;
            }
    }
    if (chosen < 0) return false;
    *move = moves[chosen];
    *dtz_out = dtz;
    return true;
}

namespace {

// The root as the tables see it, when they may answer for it at all.
bool root_for_tables(const Board& board, TBPosition* root) {
    const int pieces = popcount(occupied(board));
    // With no tables registered TB_LARGEST is 0, so this rejects any board before the costlier
    // checks.
    if (TB_LARGEST < pieces) return false;
    if (board.castlingRights != 0) return false;
    if (!root_is_consistent(board)) return false;

    *root = tb_position_from_board(board);
    // The clock is capped because rule50 is stored in one byte; a larger value would wrap to a
    // small count.
    root->rule50 = static_cast<uint8_t>(board.halfmoveClock < 255 ? board.halfmoveClock : 255);
    root->ep = static_cast<uint8_t>(board.enPassantSquare < 0 ? 0 : board.enPassantSquare);
    return true;
}

// The centipawn score shown for a distance to zeroing: wins and losses that the fifty-move rule
// turns into draws show 0, unless the rule is off.
int root_score(int dtz, int halfmoveClock, bool fiftyMoveRule) {
    // At a distance of 20, a clock of 80 still reaches exactly 100 and scores TB_WIN_SCORE - 20,
    // while 81 gives 0. Losses mirror this, so a longer distance scores closer to zero.
    if (dtz > 0 && (!fiftyMoveRule || dtz + halfmoveClock <= 100)) return TB_WIN_SCORE - dtz;
    if (dtz < 0 && (!fiftyMoveRule || halfmoveClock - dtz <= 100)) return -(TB_WIN_SCORE + dtz);
    return 0;
}

}  // namespace

bool tablebasesProbeDTZ(const Board& board, Move* move, int* score, bool fiftyMoveRule) {
    TBPosition root;
    if (!root_for_tables(board, &root)) return false;

    TBMove best;
    int dtz;
    if (!tb_probe_root_impl(root, &best, &dtz)) return false;

    const Move converted = to_engine_move(root, board, best);
    // The outputs are written only after this check, so they are untouched when false is returned.
    if (!is_legal_engine_move(board, converted)) return false;

    *move = converted;
    *score = root_score(dtz, board.halfmoveClock, fiftyMoveRule);
    return true;
}

int tablebasesRankRoot(const Board& board, Move* moves, int* scores, bool fiftyMoveRule) {
    TBPosition root;
    if (!root_for_tables(board, &root)) return 0;
    int success;
    const int dtz = probe_dtz(root, &success);
    if (!success) return 0;

    TBMove tbMoves[TB_MAX_MOVES];
    const int count = static_cast<int>(gen_moves(root, tbMoves) - tbMoves);
    int16_t ranks[TB_MAX_MOVES];
    int draws = 0;
    if (count == 0 || !rank_root_moves(root, dtz, tbMoves, count, ranks, &draws)) return 0;

    // Order: wins by rank (smaller is quicker), then draws, then losses by rank (more negative
    // resists longer); equal keys keep the generation order.
    struct Ranked {
        Move move;
        int rank;
        int key;
    } ranked[TB_MAX_MOVES];
    int n = 0;
    for (int i = 0; i < count; i++) {
        if (ranks[i] == RANK_ILLEGAL) continue;
        const Move move = to_engine_move(root, board, tbMoves[i]);
        // One move the engine does not accept rejects the whole list, before anything is written
        // to moves or scores.
        if (!is_legal_engine_move(board, move)) return 0;
        const int rank = ranks[i];
        // The three bands cannot overlap for 16-bit ranks: wins stay below 40000 and losses start
        // at 47232. A loss of -30 gets 79970 and sorts ahead of -6 at 79994.
        ranked[n++] = {move, rank, rank > 0 ? rank : rank == 0 ? 40000 : 80000 + rank};
    }
    std::stable_sort(ranked, ranked + n, [](const Ranked& a, const Ranked& b) { return a.key < b.key; });
    for (int i = 0; i < n; i++) {
        moves[i] = ranked[i].move;
        // The score comes from the move's own rank, so a move that throws away a win shows its own
        // result, not the root's.
        scores[i] = root_score(ranked[i].rank, board.halfmoveClock, fiftyMoveRule);
    }
    return n;
}
