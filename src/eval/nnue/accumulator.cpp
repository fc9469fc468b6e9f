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

// The accumulators of a frame from those of the frame before, by what its move changed. Every
// move changes one piece's square (or type, for a promotion), and may remove one or move a second.
void updateFrame(NnueStack& stack, const Board& board, int frame) {
    const Network& net = *stack.network;
    const int h = net.hidden;
    const NnueFrame& change = stack.frames[frame];
    const int16_t* before = accumulatorsOf(stack, frame - 1);
    int16_t* after = accumulatorsOf(stack, frame);
    if (change.move == NULL_MOVE) {
        std::copy(before, before + 2 * h, after);
        return;
    }
    const Move move = change.move;
    const int from = moveFrom(move), to = moveTo(move);
    const int moved = change.moved, mover = pieceColour(moved);
    for (int p = WHITE; p <= BLACK; p++) {
        const int16_t* in = before + p * h;
        int16_t* out = after + p * h;
        switch (moveType(move)) {
            case CASTLE_MOVE: {
                const int rook = makePiece(ROOK, mover);
                const int rookFrom = castleGetRookFrom(board, to), rookTo = castleGetRookTo(to);
                addAddSubSub(out, in, row(net, nnueFeature(p, moved, to)), row(net, nnueFeature(p, rook, rookTo)),
                             row(net, nnueFeature(p, moved, from)), row(net, nnueFeature(p, rook, rookFrom)), h);
                break;
            }
            case ENPASS_MOVE: {
                const int cap = mover == WHITE ? to - 8 : to + 8;
                addSubSub(out, in, row(net, nnueFeature(p, moved, to)), row(net, nnueFeature(p, moved, from)),
                          row(net, nnueFeature(p, makePiece(PAWN, !mover), cap)), h);
                break;
            }
            default: {
                const int landed = moveType(move) == PROMOTION_MOVE ? makePiece(movePromoType(move), mover) : moved;
                if (change.captured == EMPTY)
                    addSub(out, in, row(net, nnueFeature(p, landed, to)), row(net, nnueFeature(p, moved, from)), h);
                else
                    addSubSub(out, in, row(net, nnueFeature(p, landed, to)), row(net, nnueFeature(p, moved, from)),
                              row(net, nnueFeature(p, change.captured, to)), h);
                break;
            }
        }
    }
}

int64_t forwardFor(const Network& net, const int16_t* acc, const Board& board) {
    const int h = net.hidden, us = board.sideToMove;
    return nnueForward(net, acc + us * h, acc + (1 - us) * h, nnueBucket(net, popcount(occupied(board))));
}

}  // namespace

void refreshAccumulators(const Network& net, const Board& board, int16_t* acc) {
    const int h = net.hidden;
    for (int p = WHITE; p <= BLACK; p++) {
        int16_t* out = acc + p * h;
        std::copy(net.b1.begin(), net.b1.end(), out);
        for (Bitboard pieces = occupied(board); pieces; pieces &= pieces - 1) {
            const int sq = getlsb(pieces);
            const int16_t* add = row(net, nnueFeature(p, board.mailbox[sq], sq));
            for (int i = 0; i < h; i++) out[i] = static_cast<int16_t>(out[i] + add[i]);
        }
    }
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
    stack.frames[0].computed = 1;
    board.nnue = &stack;
}

void releaseNnueStack(NnueStack& stack) {
    delete[] stack.accumulators;
    stack.accumulators = nullptr;
    stack.hidden = 0;
}

const int16_t* currentAccumulators(NnueStack& stack, const Board& board) {
    const int frame = board.historyCount - stack.base;
    int known = frame;
    while (!stack.frames[known].computed) known--;  // frame 0, the root, always is
    if (frame - known > REFRESH_DISTANCE) {
        refreshAccumulators(*stack.network, board, accumulatorsOf(stack, frame));
        stack.frames[frame].computed = 1;
    } else {
        for (int k = known + 1; k <= frame; k++) {
            updateFrame(stack, board, k);
            stack.frames[k].computed = 1;
        }
    }
    return accumulatorsOf(stack, frame);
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
