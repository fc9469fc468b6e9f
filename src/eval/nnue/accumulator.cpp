#include "eval/nnue/accumulator.h"

#include <algorithm>
#include <vector>

#include "board/bitboards.h"
#include "board/move.h"
#include "eval/nnue/forward.h"

namespace {

// Past this many plies from the nearest computed position, counting afresh is cheaper than
// catching up: a fresh count adds one row per piece, a ply changes two to four rows.
constexpr int REFRESH_DISTANCE = 8;

// The evaluation the search sees stays below the tablebase and mate scores.
constexpr int NNUE_EVAL_LIMIT = TB_WIN_SCORE - MAX_PLY - 1;

const int16_t* row(const Network& net, int feature) {
    return net.w1.data() + static_cast<std::size_t>(feature) * net.hidden;
}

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

int16_t* accumulatorsOf(NnueStack& stack, int frame) {
    return stack.accumulators + static_cast<std::size_t>(frame) * 2 * stack.hidden;
}

// One side's accumulator of a frame from that of the frame before, by what its move changed. Every
// move changes one piece's square (or type, for a promotion), and may remove one or move a second.
// view is the side's view all along: a king move that changes it is refreshed instead.
void updateFrame(NnueStack& stack, const Board& board, int frame, int p, NnueView view) {
    const Network& net = *stack.network;
    const int h = net.hidden;
    const NnueFrame& change = stack.frames[frame];
    const int16_t* in = accumulatorsOf(stack, frame - 1) + p * h;
    int16_t* out = accumulatorsOf(stack, frame) + p * h;
    if (change.move == NULL_MOVE) {
        std::copy(in, in + h, out);
        return;
    }
    const Move move = change.move;
    const int from = moveFrom(move), to = moveTo(move);
    const int moved = change.moved, mover = pieceColour(moved);
    const auto rowOf = [&](int piece, int sq) { return row(net, nnueFeature(view, p, piece, sq)); };
    switch (moveType(move)) {
        case CASTLE_MOVE: {
            const int rook = makePiece(ROOK, mover);
            const int rookFrom = castleGetRookFrom(board, to), rookTo = castleGetRookTo(to);
            addAddSubSub(out, in, rowOf(moved, to), rowOf(rook, rookTo), rowOf(moved, from), rowOf(rook, rookFrom), h);
            break;
        }
        case ENPASS_MOVE: {
            const int cap = mover == WHITE ? to - 8 : to + 8;
            addSubSub(out, in, rowOf(moved, to), rowOf(moved, from), rowOf(makePiece(PAWN, !mover), cap), h);
            break;
        }
        default: {
            const int landed = moveType(move) == PROMOTION_MOVE ? makePiece(movePromoType(move), mover) : moved;
            if (change.captured == EMPTY)
                addSub(out, in, rowOf(landed, to), rowOf(moved, from), h);
            else
                addSubSub(out, in, rowOf(landed, to), rowOf(moved, from), rowOf(change.captured, to), h);
            break;
        }
    }
}

// Whether the move of a frame changed p's view: its own king moved to another bucket or half.
bool changesView(const Network& net, const NnueFrame& change, int p) {
    if (net.kingBuckets == 1 || change.move == NULL_MOVE || change.moved != makePiece(KING, p)) return false;
    return !(nnueView(net, p, moveFrom(change.move)) == nnueView(net, p, moveTo(change.move)));
}

int64_t forwardFor(const Network& net, const int16_t* acc, const Board& board) {
    const int h = net.hidden, us = board.sideToMove;
    return nnueForward(net, acc + us * h, acc + (1 - us) * h, nnueBucket(net, popcount(occupied(board))));
}

}  // namespace

void refreshAccumulator(const Network& net, const Board& board, int p, int16_t* out) {
    const int h = net.hidden;
    const NnueView view = nnueView(net, p, kingSquare(board, p));
    std::copy(net.b1.begin(), net.b1.end(), out);
    for (Bitboard pieces = occupied(board); pieces; pieces &= pieces - 1) {
        const int sq = getlsb(pieces);
        const int16_t* add = row(net, nnueFeature(view, p, board.mailbox[sq], sq));
        for (int i = 0; i < h; i++) out[i] = static_cast<int16_t>(out[i] + add[i]);
    }
}

void refreshAccumulators(const Network& net, const Board& board, int16_t* acc) {
    for (int p = WHITE; p <= BLACK; p++) refreshAccumulator(net, board, p, acc + p * net.hidden);
}

void startNnueStack(NnueStack& stack, const Network* network, Board& board) {
    if (!network) {
        board.nnue = nullptr;
        return;
    }
    if (stack.hidden != network->hidden) {
        releaseNnueStack(stack);
        stack.accumulators = new int16_t[static_cast<std::size_t>(NNUE_FRAMES) * 2 * network->hidden];
        stack.hidden = network->hidden;
    }
    stack.network = network;
    stack.base = board.historyCount;
    refreshAccumulators(*network, board, accumulatorsOf(stack, 0));
    stack.frames[0].computed[WHITE] = stack.frames[0].computed[BLACK] = 1;
    board.nnue = &stack;
}

void releaseNnueStack(NnueStack& stack) {
    delete[] stack.accumulators;
    stack.accumulators = nullptr;
    stack.hidden = 0;
}

const int16_t* currentAccumulators(NnueStack& stack, const Board& board) {
    const Network& net = *stack.network;
    const int frame = board.historyCount - stack.base;
    int16_t* acc = accumulatorsOf(stack, frame);
    for (int p = WHITE; p <= BLACK; p++) {
        if (stack.frames[frame].computed[p]) continue;
        int known = frame;
        bool refresh = false;
        // Back to the nearest frame computed for this side (frame 0, the root, always is).
        for (; !stack.frames[known].computed[p]; known--) refresh |= changesView(net, stack.frames[known], p);
        if (refresh || frame - known > REFRESH_DISTANCE) {
            refreshAccumulator(net, board, p, acc + p * net.hidden);
        } else {
            const NnueView view = nnueView(net, p, kingSquare(board, p));
            for (int k = known + 1; k <= frame; k++) {
                updateFrame(stack, board, k, p, view);
                stack.frames[k].computed[p] = 1;
            }
        }
        stack.frames[frame].computed[p] = 1;
    }
    return acc;
}

int nnueEvaluate(NnueStack& stack, const Board& board) {
    const int64_t eval = forwardFor(*stack.network, currentAccumulators(stack, board), board);
    return static_cast<int>(std::clamp<int64_t>(eval, -NNUE_EVAL_LIMIT, NNUE_EVAL_LIMIT));
}

int nnueEvaluateFresh(const Network& net, const Board& board) {
    std::vector<int16_t> acc(2 * static_cast<std::size_t>(net.hidden));
    refreshAccumulators(net, board, acc.data());
    return static_cast<int>(std::clamp<int64_t>(forwardFor(net, acc.data(), board), -NNUE_EVAL_LIMIT, NNUE_EVAL_LIMIT));
}
