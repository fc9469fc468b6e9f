#pragma once
// The network's training records: 32 bytes a position, no file header, so that files simply
// concatenate. Pieces by occupancy and nibbles, the search's score and the game's result from the
// side to move's view, flags, the ply and the halfmove clock; little-endian throughout.
#include <cstdint>

#include "board/bitboards.h"
#include "board/board.h"

constexpr int TRAINING_RECORD_SIZE = 32;

constexpr int RECORD_LOSS = 0, RECORD_DRAW = 1, RECORD_WIN = 2;  // result for the side to move
constexpr int RECORD_BLACK_TO_MOVE = 1, RECORD_CHESS960 = 2;     // flag bits

// A record read back: what it says, square by square.
struct TrainingPosition {
    int piece[64];  // colour * 8 + type, or -1 for an empty square
    int score;
    int result;
    int flags;
    int ply;
    int halfmoveClock;
};

inline void recordPutLE(uint8_t* at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; i++) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint64_t recordGetLE(const uint8_t* at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; i++) value |= static_cast<uint64_t>(at[i]) << (8 * i);
    return value;
}

// Writes the record of board. score is from the side to move's view and must fit an int16 (the
// generator writes no mate or tablebase score); result is RECORD_LOSS, _DRAW or _WIN for the side
// to move.
inline void packTrainingRecord(const Board& board, int score, int result, bool chess960, int ply,
                               uint8_t out[TRAINING_RECORD_SIZE]) {
    for (int i = 0; i < TRAINING_RECORD_SIZE; i++) out[i] = 0;
    const Bitboard occupancy = occupied(board);
    recordPutLE(out, occupancy, 8);
    int k = 0;
    for (Bitboard left = occupancy; left; left &= left - 1, k++) {
        const int piece = board.mailbox[__builtin_ctzll(left)];
        const int nibble = pieceColour(piece) * 8 + pieceType(piece);
        out[8 + k / 2] |= static_cast<uint8_t>(k % 2 ? nibble << 4 : nibble);
    }
    recordPutLE(out + 24, static_cast<uint16_t>(static_cast<int16_t>(score)), 2);
    out[26] = static_cast<uint8_t>(result);
    out[27] =
        static_cast<uint8_t>((board.sideToMove == BLACK ? RECORD_BLACK_TO_MOVE : 0) | (chess960 ? RECORD_CHESS960 : 0));
    recordPutLE(out + 28, static_cast<uint64_t>(ply), 2);
    out[30] = static_cast<uint8_t>(board.halfmoveClock < 255 ? board.halfmoveClock : 255);
}

// Reads a record; false, with *why, for a bad one (what the trainer refuses as well).
inline bool unpackTrainingRecord(const uint8_t in[TRAINING_RECORD_SIZE], TrainingPosition& position, const char** why) {
    auto bad = [&](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    const uint64_t occupancy = recordGetLE(in, 8);
    const int count = popcount(occupancy);
    if (in[27] & ~3) return bad("flag bits 2-7 set");
    if (in[26] > 2) return bad("result above 2");
    if (in[31] != 0) return bad("reserved byte not 0");
    if (count < 2 || count > 32) return bad("fewer than 2 or more than 32 pieces");
    int kings[2] = {0, 0};
    for (int sq = 0; sq < 64; sq++) position.piece[sq] = -1;
    int k = 0;
    for (uint64_t left = occupancy; left; left &= left - 1, k++) {
        const int sq = __builtin_ctzll(left);
        const int nibble = (in[8 + k / 2] >> (k % 2 ? 4 : 0)) & 15;
        if ((nibble & 7) > 5) return bad("a piece nibble names no piece type");
        if ((nibble & 7) == KING) kings[nibble >> 3]++;
        if ((nibble & 7) == PAWN && (rankOf(sq) == 0 || rankOf(sq) == 7)) return bad("a pawn on rank 1 or 8");
        position.piece[sq] = nibble;
    }
    for (; k < 32; k++)
        if ((in[8 + k / 2] >> (k % 2 ? 4 : 0)) & 15) return bad("an unused nibble is not 0");
    if (kings[WHITE] != 1 || kings[BLACK] != 1) return bad("not exactly one king of each colour");
    position.score = static_cast<int16_t>(recordGetLE(in + 24, 2));
    position.result = in[26];
    position.flags = in[27];
    position.ply = static_cast<int>(recordGetLE(in + 28, 2));
    position.halfmoveClock = in[30];
    return true;
}
