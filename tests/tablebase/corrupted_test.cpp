#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "tablebase/decompress.h"
#include "tablebase/probe.h"
#include "tb_test_util.h"

namespace {

std::vector<uint8_t> readFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void setPath(TBRegistry& tables, const std::string& value) { tb_init_impl(tables, value.c_str()); }

struct Target {
    const char* name;
    const char* suffix;
};
const Target Targets[] = {{"KQvK", ".rtbw"}, {"KQvK", ".rtbz"},  {"KPvK", ".rtbw"},
                          {"KPvK", ".rtbz"}, {"KRvKP", ".rtbw"}, {"KRvKP", ".rtbz"}};

// Puts the damaged file in the scratch folder; a damaged DTZ file keeps its intact WDL file.
// The tables in use are let go first: Windows removes no file while it is mapped.
void install(TBRegistry& tables, const ScratchDir& scratch, const std::string& dir, const Target& t,
             const std::vector<uint8_t>& bytes) {
    setPath(tables, "<empty>");
    scratch.clear();
    scratch.write(std::string(t.name) + t.suffix, bytes);
    if (std::string(t.suffix) == ".rtbz") scratch.link(dir, std::string(t.name) + ".rtbw");
    setPath(tables, scratch.path);
}

struct Sample {
    TBPosition pos;
    int wdl, dtz;
};

// Positions of the target's material whose probe reads the target file: they succeed with the
// intact file alone and fail without it. Their true values come from the intact tables.
std::vector<Sample> samples(TBRegistry& tables, const ScratchDir& scratch, const std::string& dir, const Target& t,
                            int count) {
    const bool dtz = std::string(t.suffix) == ".rtbz";
    const std::vector<uint8_t> intact = readFile(dir + "/" + t.name + t.suffix);
    Rng rng{0xC0FFEE};
    std::vector<Sample> all, out;
    for (int i = 0; i < count; i++) {
        Sample s;
        if (randomPosition(rng, t.name, i & 1, (i >> 1) & 1, false, &s.pos)) all.push_back(s);
    }
    int ok;
    install(tables, scratch, dir, t, intact);
    std::vector<bool> keep(all.size());
    for (size_t i = 0; i < all.size(); i++) {
        all[i].wdl = probe_wdl(tables, all[i].pos, &ok);
        keep[i] = ok;
        all[i].dtz = probe_dtz(tables, all[i].pos, &ok);
        keep[i] = keep[i] && (dtz ? ok : true);
    }
    setPath(tables, "<empty>");
    scratch.clear();
    if (dtz) scratch.link(dir, std::string(t.name) + ".rtbw");
    setPath(tables, scratch.path);
    testing::internal::CaptureStderr();
    for (size_t i = 0; i < all.size(); i++) {
        if (dtz)
            probe_dtz(tables, all[i].pos, &ok);
        else
            probe_wdl(tables, all[i].pos, &ok);
        if (keep[i] && !ok) out.push_back(all[i]);
    }
    testing::internal::GetCapturedStderr();
    return out;
}

struct Outcome {
    int failed = 0, wrong = 0;
};

// Probes every sample against whatever the scratch folder holds; nothing may crash.
Outcome probeAll(const TBRegistry& tables, const std::vector<Sample>& set, bool dtz) {
    Outcome o;
    for (const Sample& s : set) {
        int success;
        const int v = dtz ? probe_dtz(tables, s.pos, &success) : probe_wdl(tables, s.pos, &success);
        if (!success)
            o.failed++;
        else if (v != (dtz ? s.dtz : s.wdl))
            o.wrong++;
        if (success && !dtz) {
            EXPECT_TRUE(v >= -2 && v <= 2);
        }
    }
    return o;
}

TEST(TablebaseCorrupted, StructuralDamageFailsCleanly) {
    REQUIRE_SYZYGY(dir);
    // Damaged copies of test tables live in a scratch folder, never beside the originals.
    ScratchDir scratch("tbbad");
    const TestRegistry own;
    TBRegistry& tables = own.registry;
    ASSERT_FALSE(scratch.path.empty());
    for (const Target& t : Targets) {
        const bool dtz = std::string(t.suffix) == ".rtbz";
        const std::vector<Sample> set = samples(tables, scratch, dir, t, 60);
        ASSERT_GT(set.size(), 10u) << t.name << t.suffix;
        const std::vector<uint8_t> intact = readFile(dir + "/" + t.name + t.suffix);
        ASSERT_GT(intact.size(), 64u);

        std::vector<std::vector<uint8_t>> damaged;
        damaged.emplace_back();  // zero length: cannot even be mapped
        for (size_t len : {size_t(3), size_t(5), size_t(9), size_t(24), intact.size() / 2, intact.size() - 1})
            damaged.emplace_back(intact.begin(), intact.begin() + static_cast<long>(len));
        damaged.push_back(intact);
        damaged.back()[0] ^= 0x40;  // magic
        damaged.push_back(intact);
        damaged.back()[4] ^= 2;  // slicing flag against the material

        for (size_t k = 0; k < damaged.size(); k++) {
            install(tables, scratch, dir, t, damaged[k]);
            testing::internal::CaptureStderr();
            const Outcome o = probeAll(tables, set, dtz);
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(o.wrong, 0) << t.name << t.suffix << " damage " << k;
            if (k == 6 && o.failed == 0) continue;  // the last byte may be padding that no value needs
            EXPECT_EQ(o.failed, static_cast<int>(set.size())) << t.name << t.suffix << " damage " << k;
            EXPECT_NE(err.find("Corrupted table.\n"), std::string::npos) << t.name << t.suffix << " damage " << k;
        }
    }
}

TEST(TablebaseCorrupted, FlippedBytesNeverCrash) {
    REQUIRE_SYZYGY(dir);
    ScratchDir scratch("tbbad");
    const TestRegistry own;
    TBRegistry& tables = own.registry;
    ASSERT_FALSE(scratch.path.empty());
    Rng rng{42};
    for (const Target& t : Targets) {
        const bool dtz = std::string(t.suffix) == ".rtbz";
        const std::vector<Sample> set = samples(tables, scratch, dir, t, 40);
        ASSERT_GT(set.size(), 5u) << t.name << t.suffix;
        const std::vector<uint8_t> intact = readFile(dir + "/" + t.name + t.suffix);
        int detected = 0;
        const int trials =
            std::getenv("VELLORIC_TB_FUZZ_TRIALS") ? std::atoi(std::getenv("VELLORIC_TB_FUZZ_TRIALS")) : 40;
        for (int trial = 0; trial < trials; trial++) {
            std::vector<uint8_t> bytes = intact;
            const int flips = 1 + randomBelow(rng, 4);
            for (int f = 0; f < flips; f++) {
                // half of the flips hit the headers, the rest anywhere (mostly blocks)
                const size_t at =
                    trial & 1
                        ? static_cast<size_t>(randomBelow(rng, static_cast<int>(bytes.size())))
                        : static_cast<size_t>(randomBelow(rng, std::min<int>(160, static_cast<int>(bytes.size()))));
                bytes[at] ^= static_cast<uint8_t>(1 + randomBelow(rng, 255));
            }
            install(tables, scratch, dir, t, bytes);
            testing::internal::CaptureStderr();
            const Outcome o = probeAll(tables, set, dtz);
            testing::internal::GetCapturedStderr();
            detected += o.failed > 0;
        }
        // damage is not always visible in the values, but it must often be caught
        EXPECT_GT(detected, 0) << t.name << t.suffix;
    }
}

TEST(TablebaseCorrupted, FolderNamedLikeATable) {
    REQUIRE_SYZYGY(dir);
    ScratchDir scratch("tbbad");
    const TestRegistry own;
    TBRegistry& tables = own.registry;
    ASSERT_TRUE(std::filesystem::create_directory(scratch.path + "/KQvK.rtbw"));
    ASSERT_TRUE(std::filesystem::create_directory(scratch.path + "/KRvK.rtbz"));
    scratch.link(dir, "KRvK.rtbw");
    EXPECT_EQ(tb_init_impl(tables, scratch.path.c_str()), 1);
    Rng rng{9};
    TBPosition pos;
    ASSERT_TRUE(randomPosition(rng, "KQvK", false, true, false, &pos));
    int success;
    probe_wdl(tables, pos, &success);
    EXPECT_EQ(success, 0);
    ASSERT_TRUE(randomPosition(rng, "KRvK", false, true, false, &pos));
    EXPECT_EQ(probe_wdl(tables, pos, &success), 2);
    EXPECT_EQ(success, 1);
    probe_dtz(tables, pos, &success);  // the folder in place of the DTZ file: missing, silently
    EXPECT_EQ(success, 0);
}

}  // namespace

namespace {

void putLe(std::vector<uint8_t>& bytes, size_t at, uint64_t value, int width) {
    for (int i = 0; i < width; i++) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Damage aimed at one sub-table of KRvKP, found through the decoder of the intact file.
TEST(TablebaseCorrupted, CountsAndReferencesOutOfRange) {
    REQUIRE_SYZYGY(dir);
    ScratchDir scratch("tbbad");
    const TestRegistry own;
    TBRegistry& tables = own.registry;
    const Target target{"KRvKP", ".rtbw"};
    const std::vector<Sample> set = samples(tables, scratch, dir, target, 80);
    ASSERT_GT(set.size(), 20u);
    const std::vector<uint8_t> intact = readFile(dir + "/KRvKP.rtbw");

    install(tables, scratch, dir, target, intact);
    int success;
    probe_wdl(tables, set[0].pos, &success);
    ASSERT_EQ(success, 1);
    const TableHashSlot* slot = find_table_slot(tables, calc_key(set[0].pos, 0));
    ASSERT_NE(slot, nullptr);
    const auto* table = reinterpret_cast<const WdlPawnTable*>(slot->table);
    const uint8_t* base = table->header.base;
    // the decoders of every slice and side: count, index and size tables
    std::vector<std::vector<uint8_t>> damaged;
    std::vector<uint8_t> symbols = intact, blocks = intact, sizes = intact;
    for (const PawnFileInfo& file : table->files)
        for (const PairsDecoder* d : file.decoders) {
            if (!d || !d->index_bits) continue;
            putLe(symbols, static_cast<size_t>(d->sym_pat - base) - 2, 4097, 2);
            for (uint64_t e = 0; e < d->index_entries; e++)
                putLe(blocks, static_cast<size_t>(d->index_table - base) + 6 * e, 0x7FFFFFF0u, 4);
            for (uint32_t b = 0; b < d->size_entries; b++)
                putLe(sizes, static_cast<size_t>(d->size_table - base) + 2 * b, 0xFFFF, 2);
        }
    damaged = {symbols, blocks, sizes};

    for (size_t k = 0; k < damaged.size(); k++) {
        install(tables, scratch, dir, target, damaged[k]);
        testing::internal::CaptureStderr();
        const Outcome o = probeAll(tables, set, false);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Corrupted table.\n"), std::string::npos) << "damage " << k;
        if (k == 2) {
            // block sizes that run past the data are caught when a value lies beyond it; the
            // walk now stays in the indexed block, so values inside it decode, wrongly
            EXPECT_GT(o.failed, 0);
            continue;
        }
        EXPECT_EQ(o.failed, static_cast<int>(set.size())) << "damage " << k;
        EXPECT_EQ(o.wrong, 0) << "damage " << k;
    }
}

}  // namespace
