#include "movegen/history.h"

#include <cstdlib>

#include "search/thread.h"

namespace {

bool isRealMove(Move move) { return move != NO_MOVE && move != NULL_MOVE; }

void applyHistoryRule(int16_t& entry, int delta) {
    const int value = entry;
    entry = static_cast<int16_t>(value + 32 * delta - value * std::abs(delta) / 512);
}

}  // namespace

int getHistoryScore(const Thread& thread, Move move) {
    return thread.history[thread.board.sideToMove][moveFrom(move)][moveTo(move)];
}

int getCMHistoryScore(const Thread& thread, int height, Move move) {
    const Move previous = thread.moveStack[height - 1];
    if (!isRealMove(previous)) return 0;
    const int previousTo = moveTo(previous);
    const int previousType = pieceType(thread.board.mailbox[previousTo]);
    const int movingType = pieceType(thread.board.mailbox[moveFrom(move)]);
    return thread.counterHistory[previousType][previousTo][movingType][moveTo(move)];
}

void scoreQuietMoves(const Thread& thread, int height, const Move* moves, int count, int* values) {
    const int16_t (*butterfly)[64] = thread.history[thread.board.sideToMove];
    const Move previous = thread.moveStack[height - 1];
    const uint8_t* mailbox = thread.board.mailbox;
    if (!isRealMove(previous)) {
        for (int i = 0; i < count; i++) values[i] = butterfly[moveFrom(moves[i])][moveTo(moves[i])];
        return;
    }
    const int previousTo = moveTo(previous);
    const int16_t (*followUp)[64] = thread.counterHistory[pieceType(mailbox[previousTo])][previousTo];
    for (int i = 0; i < count; i++) {
        const int from = moveFrom(moves[i]), to = moveTo(moves[i]);
        values[i] = butterfly[from][to] + followUp[pieceType(mailbox[from])][to];
    }
}

Move getCounterMove(const Thread& thread, int height) {
    const Move previous = thread.moveStack[height - 1];
    if (!isRealMove(previous)) return NO_MOVE;
    const int previousTo = moveTo(previous);
    const int previousType = pieceType(thread.board.mailbox[previousTo]);
    return thread.counterMoves[!thread.board.sideToMove][previousType][previousTo];
}

void updateHistory(Thread& thread, Move move, int delta) {
    applyHistoryRule(thread.history[thread.board.sideToMove][moveFrom(move)][moveTo(move)], delta);
}

void updateCMHistory(Thread& thread, int height, Move move, int delta) {
    const Move previous = thread.moveStack[height - 1];
    if (!isRealMove(previous)) return;
    const int previousTo = moveTo(previous);
    const int previousType = pieceType(thread.board.mailbox[previousTo]);
    const int movingType = pieceType(thread.board.mailbox[moveFrom(move)]);
    applyHistoryRule(thread.counterHistory[previousType][previousTo][movingType][moveTo(move)], delta);
}

void updateCounterMove(Thread& thread, int height, Move move) {
    const Move previous = thread.moveStack[height - 1];
    if (!isRealMove(previous)) return;
    const int previousTo = moveTo(previous);
    const int previousType = pieceType(thread.board.mailbox[previousTo]);
    thread.counterMoves[!thread.board.sideToMove][previousType][previousTo] = move;
}

void updateKillerMoves(Thread& thread, int height, Move move) {
    if (thread.killers[height][0] == move) return;
    thread.killers[height][1] = thread.killers[height][0];
    thread.killers[height][0] = move;
}
