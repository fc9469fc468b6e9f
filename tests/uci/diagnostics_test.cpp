// The diagnostic "eval" command through the program.
#include <gtest/gtest.h>

#include "uci/engine_process.h"

namespace {

// Runs "eval" on the starting position with White and then Black to move and compares the last
// output line. Both expect 25, so the score counts for whichever side is to move.
TEST(EvalCommand, EndsWithTheSideToMoveScore) {
    struct Case {
        const char* position;
        const char* last;
    } cases[] = {
        {"position startpos", "eval 25"},
        {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", "eval 25"},
    };
    for (const Case& c : cases) {
        EngineRun run = runEngine(std::string(c.position) + "\neval\nquit\n");
        std::vector<std::string> lines = outputLines(run.out);
        ASSERT_GT(lines.size(), 5u) << run.out;
        EXPECT_EQ(lines.back(), c.last) << run.out;
    }
}

}  // namespace
