// The match tool's tuner: its schedule and update, its state file, and a run of Velloric against
// itself that sets each side's values and resumes from its state.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "../../../tools/match/spsa.h"
#include "scratch_dir.h"
#include "tools/match/match_helpers.h"
#include "uci/engine_process.h"

namespace {

SpsaRun twoValues(int iterations) {
    SpsaRun run;
    run.iterations = iterations;
    run.seed = 12345;
    run.rEnd = 0.01;
    run.clock = "2000+20";
    run.params = {{"RazorMargin", 350, 100, 800, 30}, {"SingularDepth", 10, 5, 14, 1}};
    return run;
}

// At the last pair the perturbation is the value's step and a result of 1 moves it by
// rEnd * step, toward the side that scored; earlier the perturbation is larger. Each side plays
// the estimate moved by the perturbation, rounded and held to the range.
TEST(Spsa, ScheduleEndsAtTheStepsAndMovesTowardTheWinner) {
    SpsaRun run = twoValues(1000);
    const SpsaPoint last = spsaPoint(run, 1000);
    EXPECT_NEAR(last.c[0], 30, 1e-9);
    EXPECT_NEAR(last.c[1], 1, 1e-9);
    const SpsaPoint first = spsaPoint(run, 1);
    EXPECT_GT(first.c[0], 60);
    for (std::size_t i = 0; i < 2; i++) {
        EXPECT_EQ(first.plus[i], std::lround(run.params[i].value + first.c[i] * first.sign[i]));
        EXPECT_EQ(first.minus[i], std::lround(run.params[i].value - first.c[i] * first.sign[i]));
    }
    spsaApply(run, last, 1);
    EXPECT_NEAR(run.params[0].value, 350 + 0.01 * 30 * last.sign[0], 1e-9);
    EXPECT_NEAR(run.params[1].value, 10 + 0.01 * 1 * last.sign[1], 1e-9);
    EXPECT_EQ(run.done, 1);
    spsaApply(run, last, -2);
    EXPECT_NEAR(run.params[0].value, 350 - 0.01 * 30 * last.sign[0], 1e-9);

    // Signs come from the seed and the pair alone, both signs turn up, and values stay in range.
    SpsaRun many = twoValues(1000);
    many.params.assign(16, {"LmrBase", 199.5, 0, 200, 8});
    const SpsaPoint a = spsaPoint(many, 7), b = spsaPoint(many, 7), c = spsaPoint(many, 8);
    EXPECT_EQ(a.sign, b.sign);
    EXPECT_NE(a.sign, c.sign);
    int plus = 0;
    for (std::size_t i = 0; i < 16; i++) {
        plus += a.sign[i] > 0;
        EXPECT_LE(std::max(a.plus[i], a.minus[i]), 200);
    }
    EXPECT_GT(plus, 0);
    EXPECT_LT(plus, 16);
    for (int k = 1; k <= 50; k++) spsaApply(many, spsaPoint(many, 1), 2);
    for (const SpsaParam& p : many.params) {
        EXPECT_LE(p.value, 200);
        EXPECT_GE(p.value, 0);
    }
}

TEST(SpsaState, RoundTripAndRefusals) {
    SpsaRun run = twoValues(500);
    run.done = 42;
    run.wins = 30, run.draws = 40, run.losses = 14;
    run.params[0].value = 361.25;
    SpsaRun back;
    std::string error;
    ASSERT_TRUE(readSpsaState(spsaStateText(run), back, error)) << error;
    EXPECT_EQ(back.iterations, 500);
    EXPECT_EQ(back.done, 42);
    EXPECT_EQ(back.seed, 12345u);
    EXPECT_EQ(back.clock, "2000+20");
    EXPECT_EQ(back.losses, 14);
    EXPECT_DOUBLE_EQ(back.rEnd, 0.01);
    ASSERT_EQ(back.params.size(), 2u);
    EXPECT_EQ(back.params[0].name, "RazorMargin");
    EXPECT_DOUBLE_EQ(back.params[0].value, 361.25);
    EXPECT_EQ(back.params[1].max, 14);
    // The same perturbations after a resume.
    EXPECT_EQ(spsaPoint(back, 43).plus, spsaPoint(run, 43).plus);

    const std::string good = spsaStateText(run);
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string damaged[] = {
        replaced("done 42", "done 501"),
        replaced("done 42", "done many"),
        replaced("iterations 500\n", ""),
        replaced("param RazorMargin 361.250000 100 800 30", "param RazorMargin 361.25 800 100 30"),
        replaced("param RazorMargin 361.250000 100 800 30", "param RazorMargin 900 100 800 30"),
        replaced("param RazorMargin 361.250000 100 800 30", "param RazorMargin 361.25 100 800 30 7"),
        replaced("seed", "sead"),
        replaced("done 42", "done 42\ndone 7"),
        "iterations 5\ndone 0\nseed 1\nclock 1+1\n",  // no values
    };
    for (const std::string& text : damaged) {
        SpsaRun kept = run;
        EXPECT_FALSE(readSpsaState(text, kept, error)) << text;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(kept.done, 42);  // the run is left as it was
    }
}

// Velloric against itself, each side's commands logged: every game starts with the side's values
// (the plus side's and the minus side's straddling the default), the state counts the pairs, a
// longer run resumes from it, and a damaged state or an unknown value stops the tool.
TEST(MatchSpsa, SetsEachSidesValuesAndResumes) {
    REQUIRE_SHELL_SCRIPTS();
    REQUIRE_MATCH_TOOL();
    const ScratchDir scratch("spsa");
    const std::string dir = scratch.path;
    ASSERT_FALSE(dir.empty());
    std::string engines;
    for (const char* name : {"plus", "minus"}) {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << "#!/bin/sh\ntee -a '" << path << ".log' | " << VELLORIC_BINARY << "\n";
        chmod(path.c_str(), 0755);
        engines += path + " ";
    }
    const std::string state = dir + "/run.spsa";
    const std::string args = engines + "--nodes 1500 --max-plies 30 --spsa " + state;
    EngineRun run =
        runEngine("", args + " --games 4 --spsa-values RazorMargin,LmrBase", matchToolPath().c_str(), 60000);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("new SPSA run in " + state + ": 2 values, 2 pairs"), std::string::npos) << run.out;

    const auto valuesSet = [&](const char* side) {
        std::ifstream log(dir + "/" + side + ".log");
        std::vector<int> values;
        const std::string prefix = "setoption name RazorMargin value ";
        for (std::string line; std::getline(log, line);)
            if (line.rfind(prefix, 0) == 0) values.push_back(std::stoi(line.substr(prefix.size())));
        return values;
    };
    const std::vector<int> plus = valuesSet("plus"), minus = valuesSet("minus");
    ASSERT_EQ(plus.size(), 4u);  // one a game
    ASSERT_EQ(minus.size(), 4u);
    for (std::size_t g = 0; g < 4; g++) {
        EXPECT_NE(plus[g], minus[g]);
        EXPECT_NEAR(plus[g] + minus[g], 700, 1) << g;
    }
    EXPECT_EQ(plus[0], plus[1]);  // one perturbation for both games of a pair

    std::stringstream text;
    text << std::ifstream(state).rdbuf();
    SpsaRun saved;
    std::string error;
    ASSERT_TRUE(readSpsaState(text.str(), saved, error)) << error;
    EXPECT_EQ(saved.done, 2);
    EXPECT_EQ(saved.wins + saved.draws + saved.losses, 4);

    // The run made longer by hand resumes where it stood.
    saved.iterations = 3;
    ASSERT_TRUE(writeSpsaState(state, saved));
    run = runEngine("", args, matchToolPath().c_str(), 60000);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("resuming " + state + ": 2 of 3 pairs done"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("values after 3 of 3 pairs: RazorMargin="), std::string::npos) << run.out;
    EXPECT_EQ(valuesSet("plus").size(), 6u);

    std::ofstream(state) << "iterations 3\ndone 1\n";
    EXPECT_EQ(runEngine("", args, matchToolPath().c_str(), 60000).status, 2);
    EXPECT_EQ(runEngine("", args + "-new --spsa-values RazorMargin,Nonsense", matchToolPath().c_str(), 60000).status,
              2);
}

}  // namespace
