#pragma once
// Network files made in a test: a shape and weights written out in the file format, so that a
// test can damage exactly one field.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "eval/nnue/network.h"

struct NetworkLayout {
    uint32_t version = 1, inputs = NNUE_INPUTS, hidden = 32, outputs = 1, activation = NNUE_SCRELU;
    int32_t qa = 255, qb = 64, scale = 400;
    uint32_t reserved = 0;
    std::vector<int16_t> w1, b1, w2;  // w2: [outputs][2H]
    std::vector<int32_t> b2 = {0};    // [outputs]
};

// Random weights of a layout's shape: first-layer rows small enough that no accumulator wraps,
// output weights within the overflow bound, and the bias spread so that units are clamped at
// both ends.
inline NetworkLayout randomNetwork(uint32_t hidden, uint32_t activation, unsigned seed, int32_t qa = 255,
                                   uint32_t buckets = 1, uint32_t kingBuckets = 1) {
    NetworkLayout layout;
    layout.hidden = hidden, layout.activation = activation, layout.qa = qa, layout.outputs = buckets;
    layout.inputs = NNUE_INPUTS * kingBuckets;
    std::mt19937 rng(seed);
    auto uniform = [&](int low, int high) {
        return static_cast<int16_t>(std::uniform_int_distribution<int>(low, high)(rng));
    };
    layout.w1.resize(layout.inputs * hidden);
    for (int16_t& w : layout.w1) w = uniform(-qa / 2, qa / 2);
    layout.b1.resize(hidden);
    for (int16_t& b : layout.b1) b = uniform(-2 * qa, 3 * qa);
    // SCReLU: qa^2 * 2H * |w| stays below 2^31 for |w| <= 2^31 / (qa^2 * 2H).
    const int64_t limit = activation == NNUE_SCRELU ? 2147483647LL / (int64_t{qa} * qa * 2 * hidden)
                                                    : 2147483647LL / (int64_t{qa} * 2 * hidden);
    const int most = static_cast<int>(std::min<int64_t>(limit, 32767));
    layout.w2.resize(2 * hidden * buckets);
    for (int16_t& w : layout.w2) w = uniform(-most, most);
    layout.b2.resize(buckets);
    for (int32_t& b : layout.b2) b = std::uniform_int_distribution<int32_t>(-100000, 100000)(rng);
    return layout;
}

inline void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void putI16s(std::vector<uint8_t>& out, const std::vector<int16_t>& values) {
    for (const int16_t v : values) {
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF));
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
}

// The file of layout; its payload size and checksum are the true ones unless given.
inline std::vector<uint8_t> networkBytes(const NetworkLayout& layout, int64_t payloadSize = -1, int64_t crc = -1) {
    std::vector<uint8_t> payload;
    putI16s(payload, layout.w1);
    putI16s(payload, layout.b1);
    putI16s(payload, layout.w2);
    for (const int32_t b : layout.b2) putU32(payload, static_cast<uint32_t>(b));
    std::vector<uint8_t> out = {'V', 'L', 'N', 'N'};
    for (const uint32_t field :
         {layout.version, layout.inputs, layout.hidden, layout.outputs, layout.activation,
          static_cast<uint32_t>(layout.qa), static_cast<uint32_t>(layout.qb), static_cast<uint32_t>(layout.scale)})
        putU32(out, field);
    putU32(out, payloadSize >= 0 ? static_cast<uint32_t>(payloadSize) : static_cast<uint32_t>(payload.size()));
    putU32(out, crc >= 0 ? static_cast<uint32_t>(crc) : networkChecksum(payload.data(), payload.size()));
    putU32(out, layout.reserved);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline Network readLayout(const NetworkLayout& layout) {
    Network net;
    const std::vector<uint8_t> bytes = networkBytes(layout);
    std::string why;
    if (!readNetwork(net, bytes.data(), bytes.size(), &why)) net.hidden = 0;
    return net;
}
