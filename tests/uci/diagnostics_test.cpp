// The diagnostic "eval" command through the program.
#include <gtest/gtest.h>

#include <string>

#include "board/score.h"
#include "eval/weights.h"
#include "uci/engine_process.h"

namespace {

// The start position is symmetric and all middlegame: whichever side is to move, its score is
// the middlegame tempo bonus alone (the hand-made evaluation's trace, which ends the reply without
// the network).
TEST(EvalCommand, EndsWithTheSideToMoveScore) {
    const std::string last = "eval " + std::to_string(ScoreMG(Tempo[WHITE]));
    for (const char* position :
         {"position startpos", "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"}) {
        EngineRun run = runEngine("setoption name Use NNUE value false\n" + std::string(position) + "\neval\nquit\n");
        std::vector<std::string> lines = outputLines(run.out);
        ASSERT_GT(lines.size(), 5u) << run.out;
        EXPECT_EQ(lines.back(), last) << run.out;
    }
}

}  // namespace
