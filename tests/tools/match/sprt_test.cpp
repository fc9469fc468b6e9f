// The match tool's sequential test: its log-likelihood ratio over game pairs, its decisions and
// its Elo estimate from the pairs, and whole matches that stop on a decision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "../../../tools/match/sprt.h"
#include "scratch_dir.h"
#include "tools/match/match_helpers.h"
#include "uci/engine_process.h"

namespace {

Pentanomial pairs(long long p0, long long p1, long long p2, long long p3, long long p4) {
    Pentanomial p;
    long long counts[5] = {p0, p1, p2, p3, p4};
    for (int k = 0; k < 5; k++) p.counts[k] = counts[k];
    return p;
}

TEST(Sprt, LogLikelihoodRatio) {
    struct Case {
        Pentanomial p;
        double elo0, elo1, llr;
    };
    // Expected values: maximised the log-likelihood of the counts directly over every
    // distribution on the five pair scores with the hypothesis' mean (python3, Nelder-Mead over
    // three free probabilities, the other two fixed by the constraints), H1 minus H0. The
    // one-sided rows also have closed forms: all pairs won give n log(s1/s0), all lost
    // n log((1-s1)/(1-s0)), which agree to 1e-8.
    const double e19 = 400 * std::log10(19.0);  // Elo of the scores 0.95 and, negated, 0.05
    const Case cases[] = {
        {pairs(0, 0, 0, 0, 1), -e19, e19, 2.944438979},  // log(0.95 / 0.05): exactly the upper bound
        {pairs(0, 0, 0, 0, 10), 0, 5, 0.142876077},
        {pairs(10, 0, 0, 0, 0), 0, 5, -0.144947060},
        {pairs(3, 20, 50, 25, 2), 0, 5, 0.068877048},
        // Only pairs of 1 and 1.5 points: the mean of H0 (0.486) lies below every observed
        // score, so its best distribution puts weight on a score never seen.
        {pairs(0, 0, 10, 10, 0), -10, 10, 1.151292546},
        {pairs(5, 10, 20, 10, 5), -5, 5, 0},  // symmetric results, symmetric hypotheses
        {pairs(10, 300, 700, 320, 12), 0, 5, 0.255823833},
        {pairs(0, 1, 0, 3, 9), 0, 150, 4.436851917},
        {pairs(0, 0, 0, 0, 0), 0, 5, 0},
    };
    for (const Case& c : cases) {
        const long long* n = c.p.counts;
        EXPECT_NEAR(sprtLLR(c.p, c.elo0, c.elo1), c.llr, 1e-6)
            << n[0] << " " << n[1] << " " << n[2] << " " << n[3] << " " << n[4] << " elo " << c.elo0 << " " << c.elo1;
    }
}

TEST(Sprt, BoundsAndDecisions) {
    SprtBounds b = sprtBounds(0.05, 0.05);
    EXPECT_NEAR(b.lower, -2.944438979, 1e-9);  // log(0.05 / 0.95)
    EXPECT_NEAR(b.upper, 2.944438979, 1e-9);
    SprtBounds skew = sprtBounds(0.01, 0.1);
    EXPECT_NEAR(skew.lower, std::log(0.1 / 0.99), 1e-12);
    EXPECT_NEAR(skew.upper, std::log(0.9 / 0.01), 1e-12);

    // Pairs all won against H0 0, H1 150: each adds log(s(150) / 0.5) = 0.34130 (python3), so
    // the ninth pair is the first past log 19 (8 give 2.7304, 9 give 3.0717); all lost, each adds
    // log((1 - s(150)) / 0.5) = -0.52217, and the sixth passes the lower bound (5 give -2.6109,
    // 6 give -3.1330).
    EXPECT_EQ(sprtDecide(sprtLLR(pairs(0, 0, 0, 0, 8), 0, 150), b), SprtDecision::CONTINUE);
    EXPECT_EQ(sprtDecide(sprtLLR(pairs(0, 0, 0, 0, 9), 0, 150), b), SprtDecision::ACCEPT_H1);
    EXPECT_EQ(sprtDecide(sprtLLR(pairs(5, 0, 0, 0, 0), 0, 150), b), SprtDecision::CONTINUE);
    EXPECT_EQ(sprtDecide(sprtLLR(pairs(6, 0, 0, 0, 0), 0, 150), b), SprtDecision::ACCEPT_H0);
    EXPECT_EQ(sprtDecide(b.upper, b), SprtDecision::ACCEPT_H1);
    EXPECT_EQ(sprtDecide(b.lower, b), SprtDecision::ACCEPT_H0);
    EXPECT_EQ(sprtDecide(0, b), SprtDecision::CONTINUE);
}

TEST(Sprt, EloFromPairs) {
    struct Case {
        Pentanomial p;
        double elo, errorBar;
    };
    // By hand: the mean pair score m per game, the spread v of the pair scores about it, the
    // interval eloFromScore(m -/+ 1.96 sqrt(v / n)) (python3).
    const Case cases[] = {
        {pairs(0, 10, 0, 10, 0), 0, 77.390213},  // m 0.5, v 1/16, n 20
        {pairs(0, 0, 20, 0, 0), 0, 0},
        {pairs(1, 4, 10, 4, 1), 0, 68.990052},
        {pairs(0, 2, 5, 10, 3), 126.968165, 74.653904},  // m 0.675
    };
    for (const Case& c : cases) {
        EloEstimate e = pentanomialElo(c.p);
        EXPECT_NEAR(e.elo, c.elo, 1e-5);
        EXPECT_NEAR(e.errorBar, c.errorBar, 1e-5);
    }
    EXPECT_TRUE(std::isinf(pentanomialElo(pairs(0, 0, 0, 0, 3)).elo));
}

TEST(SprtMatch, StopsOnADecision) {
    REQUIRE_SHELL_SCRIPTS();
    REQUIRE_MATCH_TOOL();
    const ScratchDir scratch("sprt");
    const std::string dir = scratch.path;
    ASSERT_FALSE(dir.empty());
    // At depth 1 Velloric is far weaker than at depth 6.
    std::string strong = depthEngine(dir, 6), weak = depthEngine(dir, 1);
    struct Case {
        std::string engines;
        const char* more;     // --games and further options
        const char* verdict;  // the start of the verdict line
    };
    const Case cases[] = {
        {strong + " " + weak, "--games 60", "H1 accepted: LLR "},
        {weak + " " + strong, "--games 60", "H0 accepted: LLR "},
        {strong + " " + weak, "--games 4", "no decision: LLR "},
        // Games under way at the decision are played out, and no pair is left half played.
        {strong + " " + weak, "--games 60 --concurrency 3", "H1 accepted: LLR "},
    };
    for (const Case& c : cases) {
        // Lateness is not what this test is about: a loaded machine may wake an engine late.
        std::string args = c.engines + " --sprt 0 150 --movetime 100 --late-margin 5000 " + c.more;
        EngineRun run = runEngine("", args, matchToolPath().c_str(), 60000);
        EXPECT_EQ(run.status, 0) << run.out;
        int games = 0;
        long long pairs = 0;
        std::string verdict;
        for (const std::string& line : outputLines(run.out)) {
            games += line.rfind("game ", 0) == 0;
            if (line.rfind(c.verdict, 0) == 0) verdict = line;
            if (line.rfind("pairs scoring 0, 1/2, 1, 3/2, 2 points:", 0) == 0) {
                std::istringstream counts(line.substr(line.find(':') + 1));
                for (long long n; counts >> n;) pairs += n;
            }
        }
        ASSERT_FALSE(verdict.empty()) << args << "\n" << run.out;
        double llr = std::atof(verdict.c_str() + std::string(c.verdict).size());
        int after = std::atoi(verdict.c_str() + verdict.find(" after ") + 7);
        if (c.verdict[0] == 'n') {
            EXPECT_GT(llr, -2.944) << run.out;
            EXPECT_LT(llr, 2.944) << run.out;
            EXPECT_EQ(after, 4);
        } else {
            EXPECT_TRUE(c.verdict[1] == '1' ? llr >= 2.944 : llr <= -2.944) << run.out;
            EXPECT_EQ(after % 2, 0) << run.out;
            EXPECT_LT(after, 60) << run.out;
        }
        EXPECT_EQ(2 * pairs, games) << run.out;
        if (std::string(c.more).find("concurrency") == std::string::npos) {
            EXPECT_EQ(games, after) << run.out;
        } else {
            EXPECT_GE(games, after) << run.out;
        }
    }
}

TEST(SprtMatch, RefusesBadSettings) {
    // Settings are checked before any engine starts: the engines need not exist.
    for (const char* args : {"--sprt 5 0", "--sprt 0 5 --games 7", "--sprt 0 5 --alpha 0.6 --beta 0.5",
                             "--sprt 0 5 --alpha 0", "--sprt 0 five", "--sprt 0", "--beta 0.1"}) {
        EngineRun run = runEngine("", std::string("/nonexistent/a /nonexistent/b ") + args, matchToolPath().c_str());
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(run.out.find("game "), std::string::npos) << args;
    }
}

}  // namespace
