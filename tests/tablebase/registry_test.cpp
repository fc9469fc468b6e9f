#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "scratch_dir.h"
#include "tablebase/probe.h"
#include "tb_test_util.h"

namespace {

// Sets SyzygyPath and returns how many tables it found (-1: none looked for). Protocol text is
// the command loop's: the registry itself writes nothing to standard output.
int setPath(TBRegistry& tables, const std::string& value) {
    testing::internal::CaptureStdout();
    const int found = tb_init_impl(tables, value.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    return found;
}

int probe(const TBRegistry& tables, const char* fen, int* success) {
    const Board board = boardOf(fen);
    return tablebasesProbeWDL(tables, board, success);
}

int slotsOf(const TBRegistry& tables, const TBHeader* table) {
    int n = 0;
    for (auto& bucket : tables.hash)
        for (auto& slot : bucket) n += slot.table == table && slot.key.load() != 0;
    return n;
}

TBPosition material(Bitboard white, Bitboard black, Bitboard queens, Bitboard rooks, Bitboard pawns) {
    TBPosition pos{};
    pos.white = white | 1;
    pos.black = black | (1ull << 63);
    pos.kings = 1 | (1ull << 63);
    pos.queens = queens;
    pos.rooks = rooks;
    pos.pawns = pawns;
    pos.turn = 1;
    return pos;
}

TEST(TablebaseRegistry, FindsEveryTable) {
    REQUIRE_SYZYGY(dir);
    const TestRegistry own;
    TBRegistry& tables = own.registry;
    int files = 0, largest = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".rtbw") != 0) continue;
        files++;
        largest = std::max(largest, static_cast<int>(name.size()) - 6);  // letters but "v"
    }
    EXPECT_EQ(setPath(tables, dir), files);
    EXPECT_EQ(tables.num_piece + tables.num_pawn, files);
    EXPECT_EQ(tables.TB_LARGEST, largest);

    // symmetric materials take one slot, the others one per colour orientation
    for (int i = 0; i < tables.num_piece; i++)
        EXPECT_EQ(slotsOf(tables, &tables.piece[i].header), tables.piece[i].header.symmetric ? 1 : 2);
    for (int i = 0; i < tables.num_pawn; i++)
        EXPECT_EQ(slotsOf(tables, &tables.pawn[i].header), tables.pawn[i].header.symmetric ? 1 : 2);

    const TBPosition krkr = material(2, 1ull << 62, 0, 2 | (1ull << 62), 0);
    const TBPosition krk = material(2, 0, 0, 2, 0);
    ASSERT_NE(find_table_slot(tables, calc_key(krkr, 0)), nullptr);
    EXPECT_TRUE(find_table_slot(tables, calc_key(krkr, 0))->table->symmetric);
    EXPECT_EQ(slotsOf(tables, find_table_slot(tables, calc_key(krkr, 0))->table), 1);
    EXPECT_EQ(slotsOf(tables, find_table_slot(tables, calc_key(krk, 0))->table), 2);
    EXPECT_EQ(find_table_slot(tables, calc_key(krk, 0))->table, find_table_slot(tables, calc_key(krk, 1))->table);

    // pawn counts: the smaller non-zero count leads, ties to white
    const struct {
        Bitboard white, black;
        int lead, other;
    } pawnCases[] = {
        {1ull << 12, 0, 1, 0}, {1ull << 12, 1ull << 52, 1, 1}, {(1ull << 12) | (1ull << 13), 1ull << 52, 1, 2}};
    for (const auto& c : pawnCases) {
        const TBPosition pos = material(c.white, c.black, 0, 0, c.white | c.black);
        const TableHashSlot* slot = find_table_slot(tables, calc_key(pos, 0));
        ASSERT_NE(slot, nullptr);
        const auto* t = reinterpret_cast<const WdlPawnTable*>(slot->table);
        EXPECT_EQ(t->pawn_counts[0], c.lead);
        EXPECT_EQ(t->pawn_counts[1], c.other);
    }
}

TEST(TablebaseRegistry, KeysAndNames) {
    // white queen, black rook: the key of KQvKR, and with the mirror flag that of KRvKQ
    const TBPosition qr = material(2, 4, 2, 4, 0);
    EXPECT_EQ(calc_key(qr, 0), key_weights[0][4] + key_weights[1][3]);
    EXPECT_EQ(calc_key(qr, 1), key_weights[0][3] + key_weights[1][4]);
    char name[16];
    prt_str(qr, name, 0);
    EXPECT_STREQ(name, "KQvKR");
    prt_str(qr, name, 1);
    EXPECT_STREQ(name, "KRvKQ");

    const TBPosition rqp = material(2, 4 | (1ull << 50), 4, 2, 1ull << 50);
    prt_str(rqp, name, 1);
    EXPECT_STREQ(name, "KQPvKR");
    prt_str(rqp, name, 0);
    EXPECT_STREQ(name, "KRvKQP");

    const TBPosition bare = material(0, 0, 0, 0, 0);
    EXPECT_EQ(calc_key(bare, 0), 0u);
    prt_str(bare, name, 0);
    EXPECT_STREQ(name, "KvK");
}

TEST(TablebaseRegistry, PathValues) {
    REQUIRE_SYZYGY(dir);
    // the registry after the folders: it lets its tables go before they are removed
    ScratchDir first, second, spaced("tb reg");
    const TestRegistry own;
    TBRegistry& tables = own.registry;
    int success;
    const char* kqk = "8/8/8/4k3/8/8/8/KQ6 w - - 0 1";
    const char* krk = "8/8/8/4k3/8/8/8/KR6 w - - 0 1";

    EXPECT_EQ(setPath(tables, ";;"), 0);
    EXPECT_EQ(tables.TB_LARGEST, 0);

    // the first folder lacks KQvK: it comes from the second; a missing folder is passed over
    first.link(dir, "KRvK.rtbw");
    second.link(dir, "KQvK.rtbw");
    second.link(dir, "KRvK.rtbw");
    EXPECT_EQ(setPath(tables, ";/no/such/folder;" + first.path + ";;" + second.path + ";"), 2);
    EXPECT_EQ(tables.num_paths, 3);
    EXPECT_EQ(tables.TB_LARGEST, 3);
    EXPECT_EQ(probe(tables, kqk, &success), 2);
    EXPECT_EQ(success, 1);
    EXPECT_EQ(probe(tables, krk, &success), 2);
    EXPECT_EQ(success, 1);

    // ":" separates folders as well, as Linux and macOS users write them; on Windows it belongs to
    // the name (a drive letter), so the two folders read as one that does not exist
    const std::string colons = first.path + ":" + second.path;
#ifdef _WIN32
    EXPECT_EQ(setPath(tables, colons), 0);
    EXPECT_EQ(tables.num_paths, 1);
#else
    EXPECT_EQ(setPath(tables, colons), 2);
    EXPECT_EQ(tables.num_paths, 2);
    EXPECT_EQ(setPath(tables, "::" + first.path + ";:" + second.path + ":"), 2);
    EXPECT_EQ(tables.num_paths, 2);
#endif

    // "<empty>" releases everything and prints nothing
    EXPECT_EQ(setPath(tables, "<empty>"), -1);
    EXPECT_EQ(tables.TB_LARGEST, 0);
    EXPECT_EQ(tables.num_piece + tables.num_pawn, 0);
    probe(tables, kqk, &success);
    EXPECT_EQ(success, 0);

    // spaces belong to the folder name
    spaced.link(dir, "KQvK.rtbw");
    EXPECT_EQ(setPath(tables, spaced.path), 1);
    EXPECT_EQ(setPath(tables, " " + spaced.path), 0);

    // a full name longer than the limit ends the lookup, later folders included
    std::string fits = first.path;  // the folder with KRvK.rtbw, padded to the longest name allowed
    while (fits.size() + 2 + 1 + 9 <= static_cast<size_t>(TB_NAME_MAX)) fits += "/.";
    if (fits.size() + 1 + 9 < static_cast<size_t>(TB_NAME_MAX)) fits += "/";
    ASSERT_EQ(fits.size() + 1 + 9, static_cast<size_t>(TB_NAME_MAX));
    EXPECT_EQ(setPath(tables, fits + "/;" + dir), 0);
    EXPECT_EQ(setPath(tables, fits), 1);
}

TEST(TablebaseRegistry, MissingFileReportedOncePerOrientation) {
    REQUIRE_SYZYGY(dir);
    ScratchDir scratch;
    const TestRegistry own;
    TBRegistry& tables = own.registry;
    scratch.link(dir, "KQvK.rtbw");
    EXPECT_EQ(setPath(tables, scratch.path), 1);
    ASSERT_TRUE(std::filesystem::remove(scratch.path + "/KQvK.rtbw"));

    int success = 1;
    testing::internal::CaptureStderr();
    probe(tables, "8/8/8/4k3/8/8/8/KQ6 w - - 0 1", &success);
    EXPECT_EQ(success, 0);
    probe(tables, "8/8/8/4k3/8/8/8/KQ6 b - - 0 1", &success);
    EXPECT_EQ(success, 0);
    probe(tables, "kq6/8/8/4K3/8/8/8/8 w - - 0 1", &success);
    EXPECT_EQ(success, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not find KQvK.rtbw\nCould not find KQvK.rtbw\n");
}

}  // namespace

namespace {
std::string messages;
void keepMessage(const char* message) { (messages += message) += '\n'; }
}  // namespace

// A folder with more tables than the registry has room for: the extra ones are left out with
// one line, the rest answer, and the engine goes on (it used to exit).
TEST(TablebaseRegistry, TablesBeyondALimitAreLeftOutWithOneLine) {
    REQUIRE_SYZYGY(dir);
    ScratchDir folder;
    const TestRegistry own;
    TBRegistry& tables = own.registry;
    for (const char* name : {"KQvK.rtbw", "KRvK.rtbw", "KPvK.rtbw", "KBPvK.rtbw"}) folder.link(dir, name);
    tables.piece_capacity = 1;
    tables.pawn_capacity = 1;
    tables.message = keepMessage;
    messages.clear();
    const int found = tb_init_impl(tables, folder.path.c_str());
    tables.piece_capacity = TBMAX_PIECE;
    tables.pawn_capacity = TBMAX_PAWN;
    tables.message = tb_write_to_standard_output;

    EXPECT_EQ(found, 2);
    EXPECT_EQ(messages, "TBMAX_PIECE limit too low! 2 tables left out.\n");
    int success;
    EXPECT_EQ(probe(tables, "8/8/8/4k3/8/8/8/KQ6 w - - 0 1", &success), 2);  // the first of each kind stays
    EXPECT_EQ(success, 1);
    probe(tables, "8/8/8/4k3/8/8/P7/K7 w - - 0 1", &success);
    EXPECT_EQ(success, 1);
    probe(tables, "8/8/8/4k3/8/8/8/KR6 w - - 0 1", &success);  // left out
    EXPECT_EQ(success, 0);

    // with room again, the same folder gives every table and no line
    messages.clear();
    EXPECT_EQ(setPath(tables, folder.path), 4);
    EXPECT_EQ(messages, "");
}
