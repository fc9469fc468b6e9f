// The output layer's integer arithmetic, whichever code path this program takes (SSE2, NEON or
// plain), equals the network file's definition computed term by term in 64 bits.
#include "eval/nnue/forward.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "eval/nnue/network_bytes.h"

namespace {

int64_t definition(const Network& net, const std::vector<int16_t>& us, const std::vector<int16_t>& them) {
    int64_t sum = 0;
    for (int side = 0; side < 2; side++)
        for (int i = 0; i < net.hidden; i++) {
            const int64_t v = std::clamp<int64_t>((side ? them : us)[i], 0, net.qa);
            sum += (net.activation == NNUE_SCRELU ? v * v : v) * net.w2[side * net.hidden + i];
        }
    EXPECT_LE(std::abs(sum), 2147483647LL);
    const int64_t out = (net.activation == NNUE_SCRELU ? sum / net.qa : sum) + net.b2;
    return out * net.scale / (int64_t{net.qa} * net.qb);
}

TEST(NnueForward, EqualsTheDefinitionOnEveryPath) {
    struct Shape {
        uint32_t hidden, activation;
        int32_t qa;
    };
    // QA 255 takes the vector paths; a larger QA the plain one on x86 (SCReLU) or the vector one.
    const Shape shapes[] = {{32, NNUE_SCRELU, 255}, {256, NNUE_SCRELU, 255}, {64, NNUE_CRELU, 255},
                            {96, NNUE_SCRELU, 400}, {32, NNUE_CRELU, 32767}, {2048, NNUE_SCRELU, 127}};
    std::mt19937 rng(11);
    for (const Shape& shape : shapes) {
        const Network net = readSpec(randomNetwork(shape.hidden, shape.activation, rng(), shape.qa));
        ASSERT_EQ(net.hidden, static_cast<int>(shape.hidden));
        for (int trial = 0; trial < 200; trial++) {
            std::vector<int16_t> us(net.hidden), them(net.hidden);
            for (auto* acc : {&us, &them})
                for (int16_t& a : *acc) {
                    // Mostly around the clamp, now and then at the ends of the type.
                    const int pick = static_cast<int>(rng() % 16);
                    a = pick == 0 ? -32768 : pick == 1 ? 32767 : static_cast<int16_t>(static_cast<int>(rng() % (3 * shape.qa)) - shape.qa);
                }
            // The largest sums the bound allows: every unit at QA.
            if (trial == 0) std::fill(us.begin(), us.end(), 32767), std::fill(them.begin(), them.end(), 32767);
            ASSERT_EQ(nnueForward(net, us.data(), them.data()), definition(net, us, them))
                << "H " << shape.hidden << " activation " << shape.activation << " QA " << shape.qa;
        }
    }
}

}  // namespace
