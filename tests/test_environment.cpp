// Start-up for the whole test program, once, before the first test: the engine's own routine.
// And one rule for every test: it leaves no endgame tables loaded. ctest runs each test in a
// process of its own, but a cross-built test program runs a whole shard in one, where tables a
// test left behind would answer the small endgames that later tests search.
#include <gtest/gtest.h>

#include "tablebase/tb_test_util.h"
#include "uci/engine_init.h"

namespace {

struct EngineEnvironment : ::testing::Environment {
    void SetUp() override { initEngine(0); }
};

[[maybe_unused]] ::testing::Environment* const Registered =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// Fails the test that leaves tables loaded (in its own process too, so ctest catches it) and
// releases them, so that the tests after it are not failed as well. End events reach the
// listeners last appended first: the failure is counted before the test's result is printed.
struct TablesLeftLoaded : ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (TB_LARGEST == 0) return;
        ADD_FAILURE() << "the test left endgame tables of up to " << TB_LARGEST
                      << " pieces loaded; release them when it ends (TablesReleasedAtEnd)";
        releaseTables();
    }
};

[[maybe_unused]] const bool Listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TablesLeftLoaded);
    return true;
}();

}  // namespace
