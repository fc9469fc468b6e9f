/*
 * Hands out a node's moves one at a time, the most promising first, and puts off generating and
 * scoring until a stage needs it. The order is table move, good noisy moves, killers, counter
 * move, quiet moves and last the noisy moves that lose material. One array holds both lists: noisy
 * moves from index 0 and quiet moves from split. A picker must be initialized first, and the board
 * must be back in the node's position at each call.
 */
#include "movegen/movepicker.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "board/attack_queries.h"
#include "board/score.h"
#include "movegen/history.h"
#include "movegen/movegen.h"
#include "movegen/see.h"

namespace {

// Takes entry index out of the list by moving entry last into its place.
void removeEntry(MovePicker& picker, int index, int last) {
    // Constant time, but the list order changes. The caller shrinks the list itself, and removing
    // the last entry merely copies it onto itself.
    picker.moves[index] = picker.moves[last];
    picker.values[index] = picker.values[last];
}

// Filters the generated lists, so that a move handed out in an earlier stage is not returned a
// second time.
bool isRemembered(const MovePicker& picker, Move move) {
    return move == picker.tableMove || move == picker.killer1 || move == picker.killer2 || move == picker.counter;
}

}  // namespace

void initializeMovePicker(MovePicker& picker, const OrderingTables& tables, const Board& board, Move previous,
                          Move tableMove, int height) {
    picker.stage = STAGE_TABLE;
    picker.noisySize = picker.quietSize = 0;
    picker.tableMove = tableMove;
    picker.height = height;
    // The killers are copied, so updates made while this node is searched do not change its order.
    // The tables and the board are kept only as pointers and must outlive the picker.
    picker.killer1 = tables.killers[height][0];
    picker.killer2 = tables.killers[height][1];
    picker.counter = getCounterMove(tables, board, previous);
    picker.tables = &tables;
    picker.board = &board;
    picker.previous = previous;
}

// Returns the lowest index among equal values in both versions, so the move order does not depend
// on which one runs. For an empty range it returns start, which holds no valid entry.
int getBestMoveIndex(const MovePicker& picker, int start, int end) {
#if defined(__SSE2__)
    // Four values at a time: first the highest value, then the first index that holds it. The
    // scalar scan below mispredicts on every new best, and quiet lists are long.
    const int count = end - start;
    if (count >= 8) {
        const int* values = picker.values + start;
        auto load = [values](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + at)); };
        auto maximum = [](__m128i a, __m128i b) {
            // SSE2 has no maximum for signed 32-bit lanes, so one is put together from a
            // comparison and two masks.
            const __m128i greater = _mm_cmpgt_epi32(a, b);
            return _mm_or_si128(_mm_and_si128(greater, a), _mm_andnot_si128(greater, b));
        };

        // The last load may overlap the one before it, which changes no maximum.
        __m128i highest = load(0);
        // With 10 values the loads start at 0, 4 and 6; a load at 8 would read past the range.
        for (int at = 4; at < count; at += 4) highest = maximum(highest, load(at + 4 <= count ? at : count - 4));
        // Swapping the halves and then the neighbours spreads the highest value to all four lanes,
        // ready for the comparison below.
        highest = maximum(highest, _mm_shuffle_epi32(highest, _MM_SHUFFLE(1, 0, 3, 2)));
        highest = maximum(highest, _mm_shuffle_epi32(highest, _MM_SHUFFLE(2, 3, 0, 1)));

        // Lanes an overlapping last load shares with the one before held no match, so its lowest
        // match is still the first.
        for (int at = 0;; at += 4) {
            const int from = at + 4 <= count ? at : count - 4;
            const int equal = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(load(from), highest)));
            // The loop needs no end test because the highest value came from this same range. With
            // 10 values and the best at 9, the load from 6 matches in lane 3, giving 6 + 3.
            if (equal) return start + from + __builtin_ctz(static_cast<unsigned>(equal));
        }
    }
#endif
    int best = start;
    for (int i = start + 1; i < end; i++)
        if (picker.values[i] > picker.values[best]) best = i;
    return best;
}

void evaluateNoisyMoves(MovePicker& picker) {
    const Board& board = *picker.board;
    for (int i = 0; i < picker.noisySize; i++) {
        const Move move = picker.moves[i];
        // Most valuable victim first, least valuable attacker first among equal victims.
        picker.values[i] =
            PieceValues[pieceType(board.mailbox[moveTo(move)])][EG] - pieceType(board.mailbox[moveFrom(move)]);
        // A queen promotion gains a queen on top of anything it captures, so it sorts among the
        // big captures.
        if (moveType(move) == PROMOTION_MOVE && movePromoType(move) == QUEEN)
            picker.values[i] += PieceValues[QUEEN][EG];
        // The target square of an en passant capture is empty, so the pawn's value is set outright
        // in place of the score above.
        if (moveType(move) == ENPASS_MOVE) picker.values[i] = PieceValues[PAWN][EG];
    }
}

void evaluateQuietMoves(MovePicker& picker) {
    scoreQuietMoves(*picker.tables, *picker.board, picker.previous, picker.moves + picker.split, picker.quietSize,
                    picker.values + picker.split);
}

// Each stage is advanced before its move is returned, so the next call resumes in the right place.
// Once the moves run out, this call and later ones return NO_MOVE. The caller may turn skipQuiets
// on between calls.
Move selectNextMove(MovePicker& picker, const Board& board, int skipQuiets) {
    while (true) {
        switch (picker.stage) {
            case STAGE_TABLE:
                // Tried before any generation, so a cutoff by it costs nothing more.
                picker.stage = STAGE_GENERATE_NOISY;
                // The table move was not generated for this position, so it has to be tested
                // against the board before it is played.
                if (moveIsPsuedoLegal(board, picker.tableMove)) return picker.tableMove;
                break;

            case STAGE_GENERATE_NOISY:
                genAllNoisyMoves(board, picker.moves, &picker.noisySize);
                // Stays fixed while noisySize shrinks, so the quiet moves never overwrite the
                // losing captures still waiting at the front.
                picker.split = picker.noisySize;
                evaluateNoisyMoves(picker);
                picker.stage = STAGE_GOOD_NOISY;
                break;

            case STAGE_GOOD_NOISY:
                while (picker.noisySize > 0) {
                    const int best = getBestMoveIndex(picker, 0, picker.noisySize);
                    // Moves that failed the exchange test carry -1, so a negative maximum means no
                    // good candidate is left.
                    if (picker.values[best] < 0) break;

                    const Move move = picker.moves[best];
                    // The costly exchange test runs only when a move reaches the top; an early
                    // cutoff saves it for the others.
                    if (!staticExchangeEvaluation(board, move, 0)) {
                        picker.values[best] = -1;  // kept for the bad-noisy stage
                        continue;
                    }

                    removeEntry(picker, best, --picker.noisySize);
                    // Already returned in the first stage. It has been removed by now, so it
                    // cannot turn up again later.
                    if (move == picker.tableMove) continue;

                    // Offered here, so not again as a killer or counter move.
                    if (move == picker.killer1) picker.killer1 = NO_MOVE;
                    if (move == picker.killer2) picker.killer2 = NO_MOVE;
                    if (move == picker.counter) picker.counter = NO_MOVE;
                    return move;
                }
                picker.stage = skipQuiets ? STAGE_BAD_NOISY : STAGE_KILLER_1;
                break;

            case STAGE_KILLER_1:
                picker.stage = STAGE_KILLER_2;
                // Checked again in each quiet stage, since the flag may have changed after the
                // stage was chosen.
                if (skipQuiets) {
                    picker.stage = STAGE_BAD_NOISY;
                    break;
                }
                // A killer comes from another node at this height, so its piece may be gone or its
                // path blocked here.
                if (picker.killer1 != picker.tableMove && moveIsPsuedoLegal(board, picker.killer1))
                    return picker.killer1;
                break;

            case STAGE_KILLER_2:
                picker.stage = STAGE_COUNTER_MOVE;
                if (skipQuiets) {
                    picker.stage = STAGE_BAD_NOISY;
                    break;
                }
                if (picker.killer2 != picker.tableMove && moveIsPsuedoLegal(board, picker.killer2))
                    return picker.killer2;
                break;

            case STAGE_COUNTER_MOVE:
                picker.stage = STAGE_GENERATE_QUIET;
                if (skipQuiets) {
                    picker.stage = STAGE_BAD_NOISY;
                    break;
                }
                // The counter move often equals a killer, which has had its turn by now.
                if (picker.counter != picker.tableMove && picker.counter != picker.killer1 &&
                    picker.counter != picker.killer2 && moveIsPsuedoLegal(board, picker.counter))
                    return picker.counter;
                break;

            case STAGE_GENERATE_QUIET:
                if (skipQuiets) {
                    picker.stage = STAGE_BAD_NOISY;
                    break;
                }
                genAllQuietMoves(board, picker.moves + picker.split, &picker.quietSize);
                evaluateQuietMoves(picker);
                picker.stage = STAGE_QUIET;
                break;

            case STAGE_QUIET:
                while (picker.quietSize > 0 && !skipQuiets) {
                    // Picks one move per call instead of sorting the list, so a cutoff after a few
                    // moves leaves the rest unsorted.
                    const int best = getBestMoveIndex(picker, picker.split, picker.split + picker.quietSize);
                    const Move move = picker.moves[best];
                    // With split 5 and three quiet moves the size drops to 2, and entry 7, the
                    // last one, fills the gap.
                    removeEntry(picker, best, picker.split + --picker.quietSize);
                    if (!isRemembered(picker, move)) return move;
                }
                picker.stage = STAGE_BAD_NOISY;
                break;

            case STAGE_BAD_NOISY:
                // In the order they were left in, not by score: they all failed the exchange test.
                while (picker.noisySize > 0) {
                    const Move move = picker.moves[0];
                    // The last entry takes the front place, so A, B, C come out as A, C, B.
                    removeEntry(picker, 0, --picker.noisySize);
                    if (!isRemembered(picker, move)) return move;
                }
                picker.stage = STAGE_DONE;
                return NO_MOVE;

            default: return NO_MOVE;
        }
    }
}
