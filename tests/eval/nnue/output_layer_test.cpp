// The output layer's integer arithmetic, whichever code path this program takes (AVX2, SSE2, NEON
// or plain), equals the network file's definition computed term by term in 64 bits.
#include "eval/nnue/output_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "board/bitboards.h"
#include "board/board.h"
#include "eval/nnue/accumulator.h"
#include "eval/nnue/network_bytes.h"
#include "uci/init_tables.h"

namespace {

int64_t definition(const Network& net, const std::vector<int16_t>& us, const std::vector<int16_t>& them, int bucket) {
    int64_t sum = 0;
    for (int side = 0; side < 2; side++)
        for (int i = 0; i < net.hidden; i++) {
            const int64_t v = std::clamp<int64_t>((side ? them : us)[i], 0, net.qa);
            sum += (net.activation == NNUE_SCRELU ? v * v : v) * net.w2[(2 * bucket + side) * net.hidden + i];
        }
    EXPECT_LE(std::abs(sum), 2147483647LL);
    const int64_t out = (net.activation == NNUE_SCRELU ? sum / net.qa : sum) + net.b2[bucket];
    return out * net.scale / (int64_t{net.qa} * net.qb);
}

TEST(NnueOutputLayer, EqualsTheDefinitionOnEveryPath) {
    struct Shape {
        uint32_t hidden, activation;
        int32_t qa;
        uint32_t buckets = 1;
    };
    // QA 255 takes the vector paths; a larger QA the plain one on x86 (SCReLU) or the vector one.
    const Shape shapes[] = {{32, NNUE_SCRELU, 255},   {256, NNUE_SCRELU, 255}, {64, NNUE_CRELU, 255},
                            {96, NNUE_SCRELU, 400},   {32, NNUE_CRELU, 32767}, {2048, NNUE_SCRELU, 127},
                            {64, NNUE_SCRELU, 255, 8}};
    std::mt19937 rng(11);
    for (const Shape& shape : shapes) {
        const Network net = readLayout(randomNetwork(shape.hidden, shape.activation, rng(), shape.qa, shape.buckets));
        ASSERT_EQ(net.hidden, static_cast<int>(shape.hidden));
        for (int trial = 0; trial < 200; trial++) {
            std::vector<int16_t> us(net.hidden), them(net.hidden);
            for (auto* acc : {&us, &them})
                for (int16_t& a : *acc) {
                    // Mostly around the clamp, now and then at the ends of the type.
                    const int pick = static_cast<int>(rng() % 16);
                    a = pick == 0   ? -32768
                        : pick == 1 ? 32767
                                    : static_cast<int16_t>(static_cast<int>(rng() % (3 * shape.qa)) - shape.qa);
                }
            // The largest sums the bound allows: every unit at QA.
            if (trial == 0) std::fill(us.begin(), us.end(), 32767), std::fill(them.begin(), them.end(), 32767);
            const int bucket = trial % net.buckets;
            ASSERT_EQ(nnueOutput(net, us.data(), them.data(), bucket), definition(net, us, them, bucket))
                << "H " << shape.hidden << " activation " << shape.activation << " QA " << shape.qa;
        }
    }
}

// The trainer's quantised forward pass on fixed positions (tests/eval/nnue/vectors, README there):
// the engine's count of the accumulators and its output layer give the same centipawns.
TEST(NnueOutputLayer, EqualsTheTrainersVectors) {
    initTables();
    // The king-bucketed set has four positions more, for kings in every bucket on both halves.
    const std::pair<const char*, int> sets[] = {{"h32_screlu", 33},
                                                {"h32_crelu", 33},
                                                {"h256_screlu_qb256", 33},
                                                {"h64_screlu_b8", 33},
                                                {"h64_screlu_b8_kb", 37}};
    for (const auto& [name, count] : sets) {
        const std::string stem = std::string(VELLORIC_SOURCE_DIR "/tests/eval/nnue/vectors/") + name;
        Network net;
        std::string why;
        ASSERT_TRUE(loadNetworkFile(net, stem + ".vlnn", &why)) << name << ": " << why;
        std::ifstream in(stem + ".txt");
        int lines = 0;
        for (std::string line; std::getline(in, line); lines++) {
            const std::size_t cut = line.rfind(';');
            ASSERT_NE(cut, std::string::npos) << line;
            Board board{};
            ASSERT_TRUE(boardFromFEN(board, line.substr(0, cut), &why, true)) << line << ": " << why;
            std::vector<int16_t> acc(2 * net.hidden);
            refreshAccumulators(net, board, acc.data());
            const int16_t* us = acc.data() + board.sideToMove * net.hidden;
            const int16_t* them = acc.data() + (1 - board.sideToMove) * net.hidden;
            const int64_t expected = std::stoll(line.substr(cut + 1));
            const int bucket = nnueBucket(net, popcount(occupied(board)));
            EXPECT_EQ(nnueOutput(net, us, them, bucket), expected) << name << ": " << line;
            EXPECT_EQ(nnueEvaluateFresh(net, board), expected) << name << ": " << line;
        }
        EXPECT_EQ(lines, count) << name;
    }
}

}  // namespace
