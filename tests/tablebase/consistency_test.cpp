#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdlib>
#include <string>

#include "tb_test_util.h"

namespace {

TEST(TablebaseConsistency, ValuesAgreeWithChildren) {
    REQUIRE_SYZYGY(dir);
    const TablesInUse loaded(dir);
    const int perTable = std::getenv("VELLORIC_TB_POSITIONS") ? std::atoi(std::getenv("VELLORIC_TB_POSITIONS")) : 300;
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    int tables = 0;
    for (const char* name : TestTables) {
        const std::string material = name;
        struct stat st;
        if (stat((dir + "/" + material + ".rtbw").c_str(), &st) != 0) continue;  // another folder
        tables++;
        const ConsistencyRun run = runConsistency(loaded.registry, name, perTable, seed += 0x1234567ull);
        EXPECT_EQ(run.faults, 0) << run.firstFaults;
        // most positions of every table must be checkable (5-piece pawn tables lose those near
        // a promotion, whose tables are not there)
        EXPECT_GE(run.checked, perTable / 2) << name;
        const size_t v = material.find('v');
        if (material.find('P') < v && material.find('P', v) != std::string::npos) {
            EXPECT_GT(run.enPassant, perTable / 20) << name;
        }
    }
    EXPECT_GT(tables, 0);
}

}  // namespace
