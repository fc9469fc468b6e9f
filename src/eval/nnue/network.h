#pragma once
// The network the engine can evaluate with: its shape and integer weights as the network file
// holds them (a 48-byte header, then the weights), and the checks a file must pass before it is
// used. The format is the one the trainer writes; nothing of a refused file is kept.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "eval/nnue/inputs.h"

constexpr int NNUE_HEADER_SIZE = 48;
constexpr int NNUE_MIN_HIDDEN = 32;
constexpr int NNUE_MAX_HIDDEN = 2048;
constexpr int NNUE_MAX_BUCKETS = 8;

enum : int { NNUE_CRELU = 0, NNUE_SCRELU = 1 };

struct Network {
    int hidden = 0;  // H, the width of each side's half; 0 before a network is read
    int activation = NNUE_SCRELU;
    int buckets = 1;  // output buckets, chosen by the number of pieces
    // 1: 768 inputs, the same for every king square; NNUE_KING_BUCKETS: 768 for each bucket of
    // the square of the side's own king, the board mirrored left to right when it is on files e-h.
    int kingBuckets = 1;
    int32_t qa = 0, qb = 0, scale = 0;
    int16_t clampHigh = 0;    // QA as the accumulator's type holds it: the upper end of the clamp
    std::vector<int16_t> w1;  // [768 * kingBuckets][H], one row per input feature
    std::vector<int16_t> b1;  // [H]
    std::vector<int16_t> w2;  // [B][2H]: each bucket's side to move's half first
    std::vector<int32_t> b2;  // [B]
};

// The output bucket of a position with pieces on the board, kings included (2 to 32): a share of
// the range for each, so that one bucket serves openings, another bare endgames.
inline int nnueBucket(const Network& net, int pieces) {
    const int bucket = (pieces - 2) * net.buckets / 31;
    return bucket < 0 ? 0 : bucket >= net.buckets ? net.buckets - 1 : bucket;
}

// Reads a network from the bytes of a file. A file that is not one (size, magic, version, shape,
// payload size, checksum, or weights whose output sum could overflow) is refused: false, *why
// says what is wrong, and net is left as it was.
bool readNetwork(Network& net, const uint8_t* data, std::size_t size, std::string* why = nullptr);
bool loadNetworkFile(Network& net, const std::string& path, std::string* why = nullptr);

// The network built into the programs (src/eval/nnue/gen6-0558.vlnn).
bool loadDefaultNetwork(Network& net, std::string* why = nullptr);

// The CRC-32 of the zlib and IEEE 802.3 polynomial, as the header's checksum.
uint32_t networkChecksum(const uint8_t* data, std::size_t size);
