/*
 * Reads and updates one thread's move-ordering tables. Lookups and updates build their indices in
 * the same way from the board, so both must see the node's position: after the previous move and
 * before the move being scored or rewarded. Nothing here allocates or checks ranges; heights and
 * squares must already fit the arrays.
 */
#include "movegen/history.h"

#include <cstdlib>
#include <cstring>

namespace {

bool isRealMove(Move move) { return move != NO_MOVE && move != NULL_MOVE; }

// The pull back grows with the entry, so repeated bonuses add less and less. From 0, a delta of
// 400 gives 12800; a second one gives 12800 + 12800 - 10000 = 15600. The sum is done in int
// because the product does not fit 16 bits.
void applyHistoryRule(int16_t& entry, int delta) {
    const int value = entry;
    entry = static_cast<int16_t>(value + 32 * delta - value * std::abs(delta) / 512);
}

}  // namespace

void clearOrderingTables(OrderingTables& tables) { std::memset(&tables, 0, sizeof(tables)); }

int getHistoryScore(const OrderingTables& tables, const Board& board, Move move) {
    return tables.history[board.sideToMove][moveFrom(move)][moveTo(move)];
}

int getCMHistoryScore(const OrderingTables& tables, const Board& board, Move previous, Move move) {
    if (!isRealMove(previous)) return 0;
    const int previousTo = moveTo(previous);
    // The previous mover now stands on its target square, so its type is read there; after a
    // promotion that is the new piece, not the pawn.
    const int previousType = pieceType(board.mailbox[previousTo]);
    const int movingType = pieceType(board.mailbox[moveFrom(move)]);
    return tables.counterHistory[previousType][previousTo][movingType][moveTo(move)];
}

void scoreQuietMoves(const OrderingTables& tables, const Board& board, Move previous, const Move* moves, int count,
                     int* values) {
    const int16_t(*butterfly)[64] = tables.history[board.sideToMove];
    const uint8_t* mailbox = board.mailbox;
    if (!isRealMove(previous)) {
        for (int i = 0; i < count; i++) values[i] = butterfly[moveFrom(moves[i])][moveTo(moves[i])];
        return;
    }
    const int previousTo = moveTo(previous);
    // The previous move is the same for the whole list, so its two indices are fixed once here.
    const int16_t(*followUp)[64] = tables.counterHistory[pieceType(mailbox[previousTo])][previousTo];
    for (int i = 0; i < count; i++) {
        const int from = moveFrom(moves[i]), to = moveTo(moves[i]);
        values[i] = butterfly[from][to] + followUp[pieceType(mailbox[from])][to];
    }
}

Move getCounterMove(const OrderingTables& tables, const Board& board, Move previous) {
    if (!isRealMove(previous)) return NO_MOVE;
    const int previousTo = moveTo(previous);
    const int previousType = pieceType(board.mailbox[previousTo]);
    // The side not to move made the previous move; updateCounterMove stores under the same colour.
    return tables.counterMoves[!board.sideToMove][previousType][previousTo];
}

void updateHistory(OrderingTables& tables, const Board& board, Move move, int delta) {
    applyHistoryRule(tables.history[board.sideToMove][moveFrom(move)][moveTo(move)], delta);
}

void updateCMHistory(OrderingTables& tables, const Board& board, Move previous, Move move, int delta) {
    if (!isRealMove(previous)) return;
    const int previousTo = moveTo(previous);
    const int previousType = pieceType(board.mailbox[previousTo]);
    const int movingType = pieceType(board.mailbox[moveFrom(move)]);
    applyHistoryRule(tables.counterHistory[previousType][previousTo][movingType][moveTo(move)], delta);
}

void updateCounterMove(OrderingTables& tables, const Board& board, Move previous, Move move) {
    if (!isRealMove(previous)) return;
    const int previousTo = moveTo(previous);
    const int previousType = pieceType(board.mailbox[previousTo]);
    tables.counterMoves[!board.sideToMove][previousType][previousTo] = move;
}

void updateKillerMoves(OrderingTables& tables, int height, Move move) {
    // Without this return a repeated killer would fill both slots and push out the other one. A
    // move already in the second slot just changes places: A, B becomes B, A.
    if (tables.killers[height][0] == move) return;
    tables.killers[height][1] = tables.killers[height][0];
    tables.killers[height][0] = move;
}
