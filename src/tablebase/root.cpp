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

// The root's legal moves as the engine has them, each beside its code in the tables' terms: the
// one place where the two kinds of move meet. A move of the tables' generator finds its engine
// move here or none: the tables then leave the root to the search rather than answer with a move
// the engine's own generator does not have (the two generators are separate code, and the answer
// goes out as the best move unsearched).
struct EngineMoves {
    Move moves[MAX_MOVES];
    TBMove codes[MAX_MOVES];
    int count;
};

// Castling never reaches the tables (the root has no rights); an en-passant capture goes to the
// square the tables name too.
TBMove tb_code_of(Move move) {
    const int promo = moveType(move) == PROMOTION_MOVE ? TB_PROMO_KNIGHT - (move >> 14) : TB_PROMO_NONE;
    return tb_make_move(moveFrom(move), moveTo(move), promo);
}

void engine_moves_of(const Board& root, EngineMoves* legal) {
    Board board = root;
    legal->count = genAllLegalMoves(board, legal->moves);
    for (int i = 0; i < legal->count; i++) legal->codes[i] = tb_code_of(legal->moves[i]);
}

Move engine_move(const EngineMoves& legal, TBMove code) {
    for (int i = 0; i < legal.count; i++)
        if (legal.codes[i] == code) return legal.moves[i];
    return NO_MOVE;
}

// The rank of every move of root (RANK_ILLEGAL where do_move rejects it) and the number of
// drawing moves; false when a probe fails.
bool rank_root_moves(const TBRegistry& registry, const TBPosition& root, int dtz, const TBMove* moves, int count,
                     int16_t* ranks, int* draws_out) {
    int success = 1;
    int draws = 0;
    for (int i = 0; i < count; i++) {
        TBPosition next;
        if (!do_move(next, root, moves[i])) {
            ranks[i] = RANK_ILLEGAL;
            continue;
        }
        int rank;
        if (dtz > 0 && is_checkmate(next)) {
            rank = 1;
        } else if (next.rule50 == 0) {
            const int w = probe_wdl(registry, next, &success);
            rank = wdl_to_dtz[2 - w];
        } else {
            const int d = probe_dtz(registry, next, &success);
            rank = d < 0 ? 1 - d : d == 0 ? 0 : -d - 1;
        }
        if (!success) return false;
        if (rank == 0) draws++;
        ranks[i] = static_cast<int16_t>(rank);
    }
    *draws_out = draws;
    return true;
}

// The root's distance and its moves (the tables' generator order, which the choices below keep)
// with their ranks; false when the tables do not answer.
struct RankedRoot {
    int dtz;
    int count;
    int draws;
    TBMove moves[TB_MAX_MOVES];
    int16_t ranks[TB_MAX_MOVES];
};

bool rank_root(const TBRegistry& registry, const TBPosition& root, RankedRoot* out) {
    int success;
    out->dtz = probe_dtz(registry, root, &success);
    if (!success) return false;
    out->count = static_cast<int>(gen_moves(root, out->moves) - out->moves);
    out->draws = 0;
    return out->count > 0 && rank_root_moves(registry, root, out->dtz, out->moves, out->count, out->ranks, &out->draws);
}

// The index of the move to play, or -1: the quickest win, the longest loss, or among the draws
// the one the root's material key picks.
int choose_root_move(const TBPosition& root, const RankedRoot& r) {
    int chosen = -1;
    if (r.dtz > 0) {
        for (int i = 0; i < r.count; i++)
            if (r.ranks[i] >= 1 && r.ranks[i] <= 32766 && (chosen < 0 || r.ranks[i] < r.ranks[chosen])) chosen = i;
    } else if (r.dtz < 0) {
        for (int i = 0; i < r.count; i++)
            if (r.ranks[i] < 0 && (chosen < 0 || r.ranks[i] < r.ranks[chosen])) chosen = i;
    } else if (r.draws > 0) {
        uint64_t n = calc_key(root, root.turn ? 0 : 1) % static_cast<uint64_t>(r.draws);
        for (int i = 0; i < r.count; i++)
            if (r.ranks[i] == 0 && n-- == 0) {
                chosen = i;
                break;
            }
    }
    return chosen;
}

}  // namespace

bool tb_probe_root_impl(const TBRegistry& registry, const TBPosition& root, TBMove* move, int* dtz_out) {
    RankedRoot ranked;
    if (!rank_root(registry, root, &ranked)) return false;
    const int chosen = choose_root_move(root, ranked);
    if (chosen < 0) return false;
    *move = ranked.moves[chosen];
    *dtz_out = ranked.dtz;
    return true;
}

namespace {

// The root as the tables see it, when they may answer for it at all.
bool root_for_tables(const TBRegistry& registry, const Board& board, TBPosition* root) {
    const int pieces = popcount(occupied(board));
    if (registry.TB_LARGEST < pieces) return false;
    if (board.castlingRights != 0) return false;
    if (!root_is_consistent(board)) return false;

    *root = tb_position_from_board(board);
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

bool tablebasesProbeDTZ(const TBRegistry& registry, const Board& board, Move* move, int* score, bool fiftyMoveRule) {
    TBPosition root;
    if (!root_for_tables(registry, board, &root)) return false;

    TBMove best;
    int dtz;
    if (!tb_probe_root_impl(registry, root, &best, &dtz)) return false;

    EngineMoves legal;
    engine_moves_of(board, &legal);
    const Move converted = engine_move(legal, best);
    if (converted == NO_MOVE) return false;

    *move = converted;
    *score = root_score(dtz, board.halfmoveClock, fiftyMoveRule);
    return true;
}

int tablebasesRankRoot(const TBRegistry& registry, const Board& board, Move* moves, int* scores, bool fiftyMoveRule) {
    TBPosition root;
    if (!root_for_tables(registry, board, &root)) return 0;
    RankedRoot tables;
    if (!rank_root(registry, root, &tables)) return 0;

    // Order: wins by rank (smaller is quicker), then draws, then losses by rank (more negative
    // resists longer); equal keys keep the generation order.
    struct Ranked {
        Move move;
        int rank;
        int key;
    } ranked[TB_MAX_MOVES];
    EngineMoves legal;
    engine_moves_of(board, &legal);
    int n = 0;
    for (int i = 0; i < tables.count; i++) {
        if (tables.ranks[i] == RANK_ILLEGAL) continue;
        const Move move = engine_move(legal, tables.moves[i]);
        if (move == NO_MOVE) return 0;
        const int rank = tables.ranks[i];
        ranked[n++] = {move, rank, rank > 0 ? rank : rank == 0 ? 40000 : 80000 + rank};
    }
    std::stable_sort(ranked, ranked + n, [](const Ranked& a, const Ranked& b) { return a.key < b.key; });
    for (int i = 0; i < n; i++) {
        moves[i] = ranked[i].move;
        scores[i] = root_score(ranked[i].rank, board.halfmoveClock, fiftyMoveRule);
    }
    return n;
}
