// Reading network files: what a valid file gives, and each way a file is refused.
#include "eval/nnue/network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "eval/nnue/network_bytes.h"
#include "scratch_dir.h"

namespace {

// The nine ASCII digits are the customary check input of CRC-32, so a wrong polynomial, bit order
// or final inversion gives another number here.
TEST(NetworkFile, ChecksumIsZlibsCrc32) {
    const char* text = "123456789";
    EXPECT_EQ(networkChecksum(reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
    // A length of zero gives zero, and the null pointer must not be read on the way.
    EXPECT_EQ(networkChecksum(nullptr, 0), 0u);
}

TEST(NetworkFile, ReadsEveryFieldOfAValidFile) {
    // The random weights are drawn for QA 255. The header values are then changed to uncommon
    // ones, so a field that is ignored or read from its neighbour's place shows up.
    NetworkLayout layout = randomNetwork(64, NNUE_CRELU, 1);
    layout.qa = 181, layout.qb = 32, layout.scale = 350;
    // There are 2 * 64 output weights. With 127 ones and one -9 the absolute sum is 136, and 181 *
    // 136 = 24616 is far inside the overflow bound.
    layout.w2.assign(128, 1);
    // First-layer weights lie row by row, one row of 64 units for each input, so this is the last
    // unit of row 5. Being negative, it also checks the sign: -77 is written as the bytes B3 FF.
    layout.w1[5 * 64 + 63] = -77;
    layout.b1[63] = 1234;
    layout.w2[127] = -9;
    layout.b2 = {-123456};
    const std::vector<uint8_t> bytes = networkBytes(layout);
    Network net;
    std::string why;
    ASSERT_TRUE(readNetwork(net, bytes.data(), bytes.size(), &why)) << why;
    EXPECT_EQ(net.hidden, 64);
    EXPECT_EQ(net.activation, NNUE_CRELU);
    EXPECT_EQ(net.qa, 181);
    EXPECT_EQ(net.qb, 32);
    EXPECT_EQ(net.scale, 350);
    EXPECT_EQ(net.w1, layout.w1);
    EXPECT_EQ(net.w1[5 * 64 + 63], -77);
    EXPECT_EQ(net.b1, layout.b1);
    EXPECT_EQ(net.w2, layout.w2);
    EXPECT_EQ(net.b2, std::vector<int32_t>{-123456});
    EXPECT_EQ(net.buckets, 1);

    // Output buckets: each bucket's weights and bias in the file's order.
    NetworkLayout bucketed = randomNetwork(32, NNUE_SCRELU, 4, 255, 8);
    // One bucket has 2 * 32 = 64 weights, so index 7 * 64 is the first weight of the last bucket.
    // The same net is read into again, so the 64-unit contents from above must be replaced, not
    // added to.
    bucketed.w2[7 * 64] = 5, bucketed.b2[7] = 777;
    const std::vector<uint8_t> more = networkBytes(bucketed);
    ASSERT_TRUE(readNetwork(net, more.data(), more.size(), &why)) << why;
    EXPECT_EQ(net.buckets, 8);
    EXPECT_EQ(net.w2, bucketed.w2);
    EXPECT_EQ(net.b2, bucketed.b2);
    EXPECT_EQ(net.kingBuckets, 1);

    // King buckets: 768 rows for each.
    NetworkLayout kings = randomNetwork(32, NNUE_SCRELU, 6, 255, 1, NNUE_KING_BUCKETS);
    // The random rows stay within -127 to 127, so 321 marks the very last weight of the last king
    // bucket as one no other place can hold.
    kings.w1.back() = 321;
    const std::vector<uint8_t> kingBytes = networkBytes(kings);
    ASSERT_TRUE(readNetwork(net, kingBytes.data(), kingBytes.size(), &why)) << why;
    EXPECT_EQ(net.kingBuckets, NNUE_KING_BUCKETS);
    EXPECT_EQ(net.w1, kings.w1);
    EXPECT_EQ(net.b1, kings.b1);
    EXPECT_EQ(net.w2, kings.w2);
}

// Every bucket count a file may have: with 8 alone a wrong divisor (32 for 31) chooses the same.
// The table is the trainer's too (tests/eval/nnue/output_buckets.txt).
TEST(NetworkFile, BucketsSplitTheNumberOfPieces) {
    std::ifstream table(VELLORIC_SOURCE_DIR "/tests/eval/nnue/output_buckets.txt");
    ASSERT_TRUE(table) << "no tests/eval/nnue/output_buckets.txt";
    int counts = 0;
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#') continue;
        // A line holds the bucket count, then the first piece count of each bucket after the
        // first. The first bucket's start, 2, is not written, hence the value already in starts.
        std::istringstream fields(line);
        Network net;
        fields >> net.buckets;
        std::vector<int> starts = {2};
        for (int start; fields >> start;) starts.push_back(start);
        ASSERT_EQ(static_cast<int>(starts.size()), net.buckets) << line;
        // From the two kings alone to the full board.
        for (int pieces = 2; pieces <= 32; pieces++) {
            // The bucket is the last one whose start is not above pieces. With starts {2, 12, 22},
            // say, 12 pieces make upper_bound stop at index 2, and one less is bucket 1.
            const int bucket =
                static_cast<int>(std::upper_bound(starts.begin(), starts.end(), pieces) - starts.begin()) - 1;
            EXPECT_EQ(nnueBucket(net, pieces), bucket) << net.buckets << " buckets, " << pieces << " pieces";
        }
        counts++;
    }
    // One line is expected for each permitted bucket count, so a table cut short cannot pass by
    // comparing less.
    EXPECT_EQ(counts, NNUE_MAX_BUCKETS);
}

TEST(NetworkFile, TheBuiltInNetworkIsValid) {
    Network net;
    std::string why;
    EXPECT_TRUE(loadDefaultNetwork(net, &why)) << why;
    EXPECT_GE(net.hidden, NNUE_MIN_HIDDEN);
}

// Each case damages one thing of a valid file; every one is refused with its reason, and the
// network read before stays whole.
TEST(NetworkFile, RefusesEveryDamagedFile) {
    using Bytes = std::vector<uint8_t>;
    const NetworkLayout good = randomNetwork(32, NNUE_SCRELU, 2);
    // Changes a copy of the good layout and writes it out afresh. The payload size and checksum
    // are then true for the bytes written, so the refusal has to come from the changed field and
    // not from a stale checksum.
    auto with = [&](const std::function<void(NetworkLayout&)>& change) {
        NetworkLayout layout = good;
        change(layout);
        return networkBytes(layout);
    };
    const Bytes valid = networkBytes(good);
    const uint32_t payload = static_cast<uint32_t>(valid.size() - NNUE_HEADER_SIZE);
    // The largest output weights the bound lets through, and one more: 255^2 * sum|W2| <= 2^31 - 1.
    auto outputSum = [&](uint32_t activation, int32_t qa, int64_t sumAbs) {
        // Spreads sumAbs over as many weights as it needs, at most 32767 each: 33025 becomes
        // -32767 and -258. The weights are negative so that a check adding them with their signs,
        // instead of their absolute values, would be caught.
        return with([=](NetworkLayout& s) {
            s.activation = activation, s.qa = qa;
            std::fill(s.w2.begin(), s.w2.end(), 0);
            for (int64_t i = 0, left = sumAbs; left > 0; i++, left -= 32767)
                s.w2[i] = static_cast<int16_t>(-std::min<int64_t>(left, 32767));
        });
    };
    // Rounded down, these are 33025 and 71582. One more passes 2^31 - 1 in both cases: 65025 *
    // 33026 = 2147515650 and 30000 * 71583 = 2147490000.
    const int64_t screluMost = 2147483647LL / (255 * 255), creluMost = 2147483647LL / 30000;
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;  // a word of the refusal; null for a file that is accepted
    };
    // The header is the magic and eleven 4-byte fields, 48 bytes, so 47 is one short. The reasons
    // also fix which check speaks first: six king buckets or two outputs are permitted shapes, and
    // are refused only because the payload is too small for them.
    const Case cases[] = {
        {"empty file", Bytes{}, "too short"},
        {"header cut short", Bytes(valid.begin(), valid.begin() + 47), "too short"},
        {"magic",
         [&] {
             // The checksum covers the payload alone, so it stays true when a header byte changes.
             Bytes b = valid;
             b[0] = 'X';
             return b;
         }(),
         "magic"},
        {"version 2", with([](NetworkLayout& s) { s.version = 2; }), "version"},
        {"version 0", with([](NetworkLayout& s) { s.version = 0; }), "version"},
        {"inputs", with([](NetworkLayout& s) { s.inputs = 769; }), "shape"},
        {"inputs of two king buckets", with([](NetworkLayout& s) { s.inputs = 2 * NNUE_INPUTS; }), "shape"},
        {"king buckets with one bucket's weights", with([](NetworkLayout& s) { s.inputs = 6 * NNUE_INPUTS; }),
         "payload size"},
        {"outputs 0", with([](NetworkLayout& s) { s.outputs = 0; }), "shape"},
        {"outputs 9", with([](NetworkLayout& s) { s.outputs = 9; }), "shape"},
        {"outputs 2 with one bucket's weights", with([](NetworkLayout& s) { s.outputs = 2; }), "payload size"},
        {"hidden not a multiple of 32", with([](NetworkLayout& s) { s.hidden = 48; }), "shape"},
        {"hidden 0", with([](NetworkLayout& s) { s.hidden = 0; }), "shape"},
        {"hidden above 2048", with([](NetworkLayout& s) { s.hidden = 2080; }), "shape"},
        {"activation", with([](NetworkLayout& s) { s.activation = 2; }), "activation"},
        {"QA 0", with([](NetworkLayout& s) { s.qa = 0; }), "positive"},
        {"QB negative", with([](NetworkLayout& s) { s.qb = -64; }), "positive"},
        {"SCALE 0", with([](NetworkLayout& s) { s.scale = 0; }), "positive"},
        {"reserved", with([](NetworkLayout& s) { s.reserved = 1; }), "reserved"},
        {"payload size field", networkBytes(good, payload - 2), "payload size"},
        {"truncated", Bytes(valid.begin(), valid.end() - 1), "file size"},
        {"trailing byte",
         [&] {
             Bytes b = valid;
             b.push_back(0);
             return b;
         }(),
         "file size"},
        {"checksum field", networkBytes(good, -1, 12345), "checksum"},
        {"checksum field 0 with a weight changed",  // 0 is no "no checksum"
         [&] {
             Bytes b = networkBytes(good, -1, 0);
             // Payload byte 100 is the low byte of w1[50]. Flipping its lowest bit changes that
             // weight by one and leaves every size right, so only the checksum can tell.
             b[NNUE_HEADER_SIZE + 100] ^= 1;
             return b;
         }(),
         "checksum"},
        {"a weight changed",
         [&] {
             Bytes b = valid;
             b[NNUE_HEADER_SIZE + 100] ^= 1;
             return b;
         }(),
         "checksum"},
        {"SCReLU output sum at the bound", outputSum(NNUE_SCRELU, 255, screluMost), nullptr},
        {"SCReLU output sum past the bound", outputSum(NNUE_SCRELU, 255, screluMost + 1), "overflow"},
        {"CReLU output sum at the bound", outputSum(NNUE_CRELU, 30000, creluMost), nullptr},
        {"CReLU output sum past the bound", outputSum(NNUE_CRELU, 30000, creluMost + 1), "overflow"},
        {"SCReLU with a QA whose square alone passes the bound", outputSum(NNUE_SCRELU, 46341, 1), "overflow"},
        {"a later bucket's output sum past the bound",
         [&] {
             // Three buckets of 64 weights, the last starting at 128. The first two keep their
             // random weights, at most 64 * 516 = 33024 in sum and so within the bound. The third
             // gets 32767 + 259 = 33026, one too many, which a check of the first bucket alone
             // would let through.
             NetworkLayout s = randomNetwork(32, NNUE_SCRELU, 5, 255, 3);
             std::fill(s.w2.begin() + 128, s.w2.end(), 0);
             s.w2[128] = 32767, s.w2[129] = static_cast<int16_t>(screluMost + 1 - 32767);
             return networkBytes(s);
         }(),
         "overflow"},
    };
    for (const Case& c : cases) {
        // A network unlike the damaged ones, 64 units wide where they have 32, so that a partial
        // overwrite is visible. readLayout reports failure as width 0, which the next line rules
        // out.
        Network net = readLayout(randomNetwork(64, NNUE_CRELU, 3));
        ASSERT_EQ(net.hidden, 64);
        const std::vector<int16_t> before = net.w1;
        std::string why;
        const bool read = readNetwork(net, c.bytes.data(), c.bytes.size(), &why);
        // An accepted file replaces the network, so the comparisons with the old one below do not
        // apply.
        if (!c.reason) {
            EXPECT_TRUE(read) << c.what << ": " << why;
            continue;
        }
        EXPECT_FALSE(read) << c.what;
        // A refusal for some other reason would mean that the intended check was never reached.
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        EXPECT_EQ(net.hidden, 64) << c.what;
        EXPECT_EQ(net.w1, before) << c.what;
    }
}

TEST(NetworkFile, LoadsFromAFileAndRefusesAMissingOne) {
    ScratchDir dir("network");
    const std::string path = dir.path + "/net.vlnn";
    const std::vector<uint8_t> bytes = networkBytes(randomNetwork(96, NNUE_SCRELU, 4));
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Closing writes out what is still buffered; the load below opens the file anew by its path.
    std::fclose(file);
    Network net;
    std::string why;
    EXPECT_TRUE(loadNetworkFile(net, path, &why)) << why;
    EXPECT_EQ(net.hidden, 96);
    EXPECT_FALSE(loadNetworkFile(net, dir.path + "/missing.vlnn", &why));
    EXPECT_NE(why.find("cannot open"), std::string::npos) << why;
    // A failed load leaves the network read before in place.
    EXPECT_EQ(net.hidden, 96);
    // What is not a regular file is refused before anything is read: a device would give bytes
    // for ever, a folder none. (A pipe, which would hold the open, is the engine's test.)
    std::vector<std::string> others = {dir.path};
#ifndef _WIN32
    others.push_back("/dev/urandom");
#endif
    for (const std::string& other : others) {
        EXPECT_FALSE(loadNetworkFile(net, other, &why)) << other;
#ifdef _WIN32
        // Searching backwards from position 0 can match only at the start, so this compares the
        // beginning and leaves the system's own text open.
        EXPECT_EQ(why.rfind("cannot open " + other + " (", 0), 0u) << why;  // the system's words for a folder
#else
        EXPECT_EQ(why, "cannot open " + other + " (not a regular file)");
#endif
        EXPECT_EQ(net.hidden, 96);
    }
}

}  // namespace
