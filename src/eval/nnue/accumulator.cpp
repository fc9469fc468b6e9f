#include "eval/nnue/accumulator.h"

#include <algorithm>
#include <vector>

#include "board/bitboards.h"
#include "board/move.h"
#include "eval/nnue/output_layer.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace {

// Past this many plies from the nearest computed position, counting afresh is cheaper than
// catching up: a fresh count adds one row per piece, a ply changes two to four rows.
constexpr int REFRESH_DISTANCE = 8;

// The evaluation the search sees stays below the tablebase and mate scores.
constexpr int NNUE_EVAL_LIMIT = TB_WIN_SCORE - MAX_PLY - 1;

const int16_t* row(const Network& net, int feature) {
    return net.w1.data() + static_cast<std::size_t>(feature) * net.hidden;
}

#if defined(__wasm_simd128__)
// WebAssembly: the compiler's own vector loops test the rows for overlap at every call and end
// in a loop of single units. Rows and accumulators never overlap and the width is a multiple of
// 32 (the loader's rule), so these go eight units at a time and nothing else; 16-bit lanes wrap
// as the plain loops' casts do.
template <int ADDS, int SUBS> void addRows(int16_t* to, const int16_t* from, const int16_t* const (&add)[ADDS],
                                           const int16_t* const (&sub)[SUBS], int n) {
    for (int i = 0; i < n; i += 8) {
        v128_t v = wasm_v128_load(from + i);
        for (const int16_t* summand : add) v = wasm_i16x8_add(v, wasm_v128_load(summand + i));
        for (const int16_t* summand : sub) v = wasm_i16x8_sub(v, wasm_v128_load(summand + i));
        wasm_v128_store(to + i, v);
    }
}

void addSub(int16_t* to, const int16_t* from, const int16_t* add, const int16_t* sub, int n) {
    addRows<1, 1>(to, from, {add}, {sub}, n);
}

void addSubSub(int16_t* to, const int16_t* from, const int16_t* add, const int16_t* sub1, const int16_t* sub2, int n) {
    addRows<1, 2>(to, from, {add}, {sub1, sub2}, n);
}

void addAddSubSub(int16_t* to, const int16_t* from, const int16_t* add1, const int16_t* add2, const int16_t* sub1,
                  const int16_t* sub2, int n) {
    addRows<2, 2>(to, from, {add1, add2}, {sub1, sub2}, n);
}

void addRow(int16_t* to, const int16_t* add, int n) {
    for (int i = 0; i < n; i += 8)
        wasm_v128_store(to + i, wasm_i16x8_add(wasm_v128_load(to + i), wasm_v128_load(add + i)));
}
#else
// The plain loops below are what the compilers turn into vector code (SSE2, AVX2, NEON) by themselves.
void addSub(int16_t* to, const int16_t* from, const int16_t* add, const int16_t* sub, int n) {
    for (int i = 0; i < n; i++) to[i] = static_cast<int16_t>(from[i] + add[i] - sub[i]);
}

void addSubSub(int16_t* to, const int16_t* from, const int16_t* add, const int16_t* sub1, const int16_t* sub2, int n) {
    for (int i = 0; i < n; i++) to[i] = static_cast<int16_t>(from[i] + add[i] - sub1[i] - sub2[i]);
}

void addAddSubSub(int16_t* to, const int16_t* from, const int16_t* add1, const int16_t* add2, const int16_t* sub1,
                  const int16_t* sub2, int n) {
    for (int i = 0; i < n; i++) to[i] = static_cast<int16_t>(from[i] + add1[i] + add2[i] - sub1[i] - sub2[i]);
}

void addRow(int16_t* to, const int16_t* add, int n) {
    for (int i = 0; i < n; i++) to[i] = static_cast<int16_t>(to[i] + add[i]);
}
#endif

int16_t* accumulatorsOf(NnueStack& stack, int frame) {
    return stack.accumulators + static_cast<std::size_t>(frame) * 2 * stack.hidden;
}

// The accumulators of sides first..last of a frame from those of the frame before, by what its
// move changed: one piece moved (or turned into another, for a promotion), and perhaps a second
// removed (a capture) or moved (a castle's rook). views[p] is side p's view all along: a king move
// that changes it is refreshed instead.
void updateFrame(NnueStack& stack, int frame, int first, int last, const NnueView* views) {
    const Network& net = *stack.network;
    const int h = net.hidden;
    const BoardChange& change = stack.frames[frame].change;
    const int16_t* before = accumulatorsOf(stack, frame - 1);
    int16_t* after = accumulatorsOf(stack, frame);
    if (change.addedCount == 0) {  // a null move
        std::copy(before + first * h, before + (last + 1) * h, after + first * h);
        return;
    }
    for (int p = first; p <= last; p++) {
        const int16_t* in = before + p * h;
        int16_t* out = after + p * h;
        const auto rowOf = [&](PlacedPiece placed) {
            return row(net, nnueFeature(views[p], p, placed.piece, placed.square));
        };
        if (change.removedCount == 1)
            addSub(out, in, rowOf(change.added[0]), rowOf(change.removed[0]), h);
        else if (change.addedCount == 1)
            addSubSub(out, in, rowOf(change.added[0]), rowOf(change.removed[0]), rowOf(change.removed[1]), h);
        else
            addAddSubSub(out, in, rowOf(change.added[0]), rowOf(change.added[1]), rowOf(change.removed[0]),
                         rowOf(change.removed[1]), h);
    }
}

// Whether the move of a frame changed p's view (king buckets): its own king moved to another bucket or half.
bool changesView(const Network& net, const BoardChange& change, int p) {
    if (change.addedCount == 0 || change.removed[0].piece != makePiece(KING, p)) return false;
    return !(nnueView(net.kingBuckets, p, change.removed[0].square) ==
             nnueView(net.kingBuckets, p, change.added[0].square));
}

int64_t outputFor(const Network& net, const int16_t* acc, const Board& board) {
    const int h = net.hidden, us = board.sideToMove;
    return nnueOutput(net, acc + us * h, acc + (1 - us) * h, nnueBucket(net, popcount(occupied(board))));
}

// Side p's accumulator of board, counted from nothing.
void refreshAccumulator(const Network& net, const Board& board, int p, int16_t* out) {
    const int h = net.hidden;
    const NnueView view = nnueView(net.kingBuckets, p, kingSquare(board, p));
    std::copy(net.b1.begin(), net.b1.end(), out);
    for (Bitboard pieces = occupied(board); pieces; pieces &= pieces - 1) {
        const int sq = getlsb(pieces);
        addRow(out, row(net, nnueFeature(view, p, board.mailbox[sq], sq)), h);
    }
}

}  // namespace

void refreshAccumulators(const Network& net, const Board& board, int16_t* acc) {
    for (int p = WHITE; p <= BLACK; p++) refreshAccumulator(net, board, p, acc + p * net.hidden);
}

void startNnueStack(NnueStack& stack, const Network* network, const Board& board) {
    stack.network = network;
    stack.top = 0;
    if (!network) return;
    if (stack.hidden != network->hidden) {
        releaseNnueStack(stack);
        stack.accumulators = new int16_t[static_cast<std::size_t>(NNUE_FRAMES) * 2 * network->hidden];
        stack.hidden = network->hidden;
    }
    refreshAccumulators(*network, board, accumulatorsOf(stack, 0));
    stack.frames[0].computed[WHITE] = stack.frames[0].computed[BLACK] = 1;
}

void releaseNnueStack(NnueStack& stack) {
    delete[] stack.accumulators;
    stack.accumulators = nullptr;
    stack.hidden = 0;
}

const int16_t* currentAccumulators(NnueStack& stack, const Board& board) {
    const Network& net = *stack.network;
    const int frame = stack.top;
    int16_t* acc = accumulatorsOf(stack, frame);
    NnueFrame* frames = stack.frames;
    if (net.kingBuckets == 1) {
        // One view for every king square: both sides are always computed together.
        int known = frame;
        while (!frames[known].computed[WHITE]) known--;
        if (frame - known > REFRESH_DISTANCE) {
            refreshAccumulators(net, board, acc);
            frames[frame].computed[WHITE] = frames[frame].computed[BLACK] = 1;
            return acc;
        }
        for (int k = known + 1; k <= frame; k++) {
            updateFrame(stack, k, WHITE, BLACK, NNUE_PLAIN_VIEWS);
            frames[k].computed[WHITE] = frames[k].computed[BLACK] = 1;
        }
        return acc;
    }
    int known[2] = {frame, frame};
    bool refresh[2] = {false, false};
    NnueView views[2];
    for (int p = WHITE; p <= BLACK; p++) {
        // Back to the nearest frame computed for this side (frame 0, the root, always is).
        for (; !frames[known[p]].computed[p]; known[p]--) refresh[p] |= changesView(net, frames[known[p]].change, p);
        refresh[p] |= frame - known[p] > REFRESH_DISTANCE;
        if (refresh[p]) {
            refreshAccumulator(net, board, p, acc + p * net.hidden);
            frames[frame].computed[p] = 1;
        }
        views[p] = nnueView(net.kingBuckets, p, kingSquare(board, p));
    }
    // Both sides caught up together where they can be (the usual case), else each on its own.
    if (!refresh[WHITE] && !refresh[BLACK] && known[WHITE] == known[BLACK]) {
        for (int k = known[WHITE] + 1; k <= frame; k++) {
            updateFrame(stack, k, WHITE, BLACK, views);
            frames[k].computed[WHITE] = frames[k].computed[BLACK] = 1;
        }
        return acc;
    }
    for (int p = WHITE; p <= BLACK; p++) {
        if (refresh[p]) continue;
        for (int k = known[p] + 1; k <= frame; k++) {
            updateFrame(stack, k, p, p, views);
            frames[k].computed[p] = 1;
        }
    }
    return acc;
}

int nnueEvaluate(NnueStack& stack, const Board& board) {
    const int64_t eval = outputFor(*stack.network, currentAccumulators(stack, board), board);
    return static_cast<int>(std::clamp<int64_t>(eval, -NNUE_EVAL_LIMIT, NNUE_EVAL_LIMIT));
}

int nnueEvaluateFresh(const Network& net, const Board& board) {
    std::vector<int16_t> acc(2 * static_cast<std::size_t>(net.hidden));
    refreshAccumulators(net, board, acc.data());
    return static_cast<int>(std::clamp<int64_t>(outputFor(net, acc.data(), board), -NNUE_EVAL_LIMIT, NNUE_EVAL_LIMIT));
}
