#pragma once
// The random sources of the engine and its tools: each a plain state and a draw.
//
// SplitMix (splitmix64) makes every choice a user or a file sees: a weakened search's choice of a
// line, the book's weighted draw, the data generator's games, the match tool's openings. Every seed,
// zero included, gives a full-period sequence, so a seed from anywhere will do.
//
// XorShift (xorshift64*) made the Zobrist keys, on which every table entry and so every bench count
// rests: its sequence stays as it is. The benchmarks and tests draw their random boards and keys
// from it too. Its state must not be zero.
#include <cstdint>

constexpr uint64_t SPLITMIX_STEP = 0x9E3779B97F4A7C15ull;

// splitmix64's output function: a bijection that spreads every bit of z over the whole result.
constexpr uint64_t mixBits(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

struct SplitMix {
    uint64_t state;
};

inline uint64_t nextRandom(SplitMix& random) { return mixBits(random.state += SPLITMIX_STEP); }

// The first draw of a source seeded with seed: a seed's hash, for deriving seeds from seeds.
constexpr uint64_t firstRandom(uint64_t seed) { return mixBits(seed + SPLITMIX_STEP); }

struct XorShift {
    uint64_t state;
};

inline uint64_t nextRandom(XorShift& random) {
    random.state ^= random.state >> 12;
    random.state ^= random.state << 25;
    random.state ^= random.state >> 27;
    return random.state * 0x2545F4914F6CDD1Dull;  // the state keeps the unmultiplied value
}

// A draw in [0, n) for n > 0 (the remainder: the bias is below n / 2^64).
template <class Source> int randomBelow(Source& random, int n) {
    return static_cast<int>(nextRandom(random) % static_cast<uint64_t>(n));
}

// A draw in [0, 1), from the top 53 bits.
template <class Source> double randomUniform(Source& random) {
    return static_cast<double>(nextRandom(random) >> 11) * 0x1.0p-53;
}
