// Playing below full strength: the setting in force, the plan it gives (work and choice), the
// seeded choice among the root lines, and what a weakened search still always sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "search/skill.h"
#include "search_helpers.h"

namespace {

Skill skillAt(bool limitStrength, int elo, int level, uint64_t seed = 1) {
    Skill skill{limitStrength, elo, level, 0};
    seedSkill(skill, seed);
    return skill;
}

// Lines of the given scores, best first; the first plays move 1, the next move 2 and so on
// unless moves names them.
std::vector<RootLine> linesScoring(const std::vector<int>& values, const std::vector<Move>& moves = {}) {
    std::vector<RootLine> lines;
    for (int v : values) {
        RootLine line{v, 0, PVariation{}};
        line.pv.length = 1;
        line.pv.line[0] = moves.size() ? moves[lines.size()] : static_cast<Move>(lines.size() + 1);
        lines.push_back(line);
    }
    return lines;
}

TEST(Skill, TheSettingInForce) {
    const struct {
        bool limitStrength;
        int elo, level, inForce;
    } cases[] = {
        {false, 1500, 20, 0},              // full strength: UCI_Elo alone does nothing
        {false, 2000, 0, SKILL_ELO_MIN},   // Skill Level 0 is the bottom of the scale
        {false, 2000, 19, SKILL_ELO_MAX},  // and 19 its top, just under full strength
        {true, 1500, 20, 1500},
        {true, 1700, 3, 1700},           // UCI_Elo, when in force, wins over Skill Level
        {true, 100, 20, SKILL_ELO_MIN},  // out of range: clamped
        {true, 99999, 20, SKILL_ELO_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(skillElo(skillAt(c.limitStrength, c.elo, c.level)), c.inForce)
            << c.limitStrength << " " << c.elo << " " << c.level;

    // The levels climb the scale in even steps.
    for (int level = 1; level < SKILL_LEVEL_FULL; level++) EXPECT_GT(skillLevelElo(level), skillLevelElo(level - 1));
    EXPECT_EQ(skillPlan(skillAt(false, 1500, SKILL_LEVEL_FULL)).nodes, 0u);
}

// Stronger settings work more and choose more strictly, all the way up the scale.
// The table of the ways of playing in docs/strength.md is the level table: every row is read back
// exactly at its setting, and halfway between two rows the plan is theirs interpolated, so no knot
// is missing from the table either.
TEST(Skill, TheDocumentedTableIsTheLevelTable) {
    std::ifstream readme(VELLORIC_SOURCE_DIR "/docs/strength.md");
    ASSERT_TRUE(readme) << "no docs/strength.md";
    struct Row {
        int elo;
        SkillPlan plan;
    };
    std::vector<Row> rows;
    bool inTable = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("| setting (Elo) | nodes | lines | T (cp) | largest loss (cp) |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable || line.rfind("|---", 0) == 0) continue;
        if (line.rfind("| ", 0) != 0) break;
        std::string text;
        for (char c : line)
            if (c != ',') text += c == '|' ? ' ' : c;
        std::istringstream cells(text);
        Row row{0, SkillPlan{}};
        cells >> row.elo >> row.plan.nodes >> row.plan.lines;
        if (!(cells >> row.plan.temperature >> row.plan.maxLoss)) row.plan.temperature = row.plan.maxLoss = 0;
        const SkillPlan plan = skillPlanForElo(row.elo);
        EXPECT_EQ(plan.nodes, row.plan.nodes) << line;
        EXPECT_EQ(plan.lines, row.plan.lines) << line;
        EXPECT_EQ(plan.temperature, row.plan.temperature) << line;
        EXPECT_EQ(plan.maxLoss, row.plan.maxLoss) << line;
        rows.push_back(row);
    }
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows.front().elo, SKILL_ELO_MIN);
    EXPECT_EQ(rows.back().elo, SKILL_ELO_MAX);
    for (std::size_t i = 0; i + 1 < rows.size(); i++) {
        const Row &a = rows[i], &b = rows[i + 1];
        const int middle = (a.elo + b.elo) / 2;
        const double t = static_cast<double>(middle - a.elo) / (b.elo - a.elo);
        auto between = [t](double x, double y) { return std::lround(x + (y - x) * t); };
        const SkillPlan plan = skillPlanForElo(middle);
        const double logNodes =
            std::log(static_cast<double>(a.plan.nodes)) +
            (std::log(static_cast<double>(b.plan.nodes)) - std::log(static_cast<double>(a.plan.nodes))) * t;
        EXPECT_NEAR(static_cast<double>(plan.nodes), std::exp(logNodes), 1.0)
            << "between " << a.elo << " and " << b.elo;
        EXPECT_EQ(plan.lines, between(a.plan.lines, b.plan.lines)) << "between " << a.elo << " and " << b.elo;
        EXPECT_EQ(plan.temperature, between(a.plan.temperature, b.plan.temperature))
            << "between " << a.elo << " and " << b.elo;
        EXPECT_EQ(plan.maxLoss, between(a.plan.maxLoss, b.plan.maxLoss)) << "between " << a.elo << " and " << b.elo;
    }
}

TEST(Skill, StrongerSettingsSearchMoreAndChooseMoreStrictly) {
    SkillPlan previous = skillPlanForElo(SKILL_ELO_MIN);
    EXPECT_GE(previous.lines, 2);
    EXPECT_GT(previous.temperature, 0);
    for (int elo = SKILL_ELO_MIN + 10; elo <= SKILL_ELO_MAX; elo += 10) {
        const SkillPlan plan = skillPlanForElo(elo);
        EXPECT_GE(plan.nodes, previous.nodes) << elo;
        EXPECT_LE(plan.temperature, previous.temperature) << elo;
        EXPECT_LE(plan.maxLoss, previous.maxLoss) << elo;
        EXPECT_LE(plan.lines, previous.lines) << elo;
        previous = plan;
    }
    EXPECT_GT(skillPlanForElo(SKILL_ELO_MAX).nodes, 20 * skillPlanForElo(SKILL_ELO_MIN).nodes);
    EXPECT_EQ(skillPlanForElo(0).nodes, skillPlanForElo(SKILL_ELO_MIN).nodes);
    EXPECT_EQ(skillPlanForElo(5000).nodes, skillPlanForElo(SKILL_ELO_MAX).nodes);
}

TEST(Skill, TheSameSeedGivesTheSameChoices) {
    const std::vector<RootLine> lines = linesScoring({50, 40, 30, 20, 10});
    const SkillPlan plan = skillPlanForElo(SKILL_ELO_MIN);
    auto choices = [&](uint64_t seed) {
        Skill skill = skillAt(true, SKILL_ELO_MIN, 20, seed);
        std::vector<int> picked;
        for (int i = 0; i < 200; i++) picked.push_back(chooseSkillLine(skill, plan, lines.data(), 5, nullptr, 0));
        return picked;
    };
    EXPECT_EQ(choices(7), choices(7));
    EXPECT_NE(choices(7), choices(8));
    Skill reseeded = skillAt(true, SKILL_ELO_MIN, 20, 7), again = reseeded;
    reseedSkill(reseeded);
    reseedSkill(again);
    EXPECT_NE(reseeded.random.state, again.random.state);
}

// Each line is chosen in proportion to exp(-loss / temperature), none beyond the largest loss.
TEST(Skill, ChoiceFallsWithTheLossAndStopsAtTheLargest) {
    const std::vector<RootLine> lines = linesScoring({100, 90, 60, 20, -200});
    const SkillPlan plan{1000, 5, 20, 80};
    Skill skill = skillAt(true, 1000, 20, 12345);
    const int draws = 40000;
    int counts[5] = {};
    for (int i = 0; i < draws; i++) counts[chooseSkillLine(skill, plan, lines.data(), 5, nullptr, 0)]++;
    double total = 0;
    for (int i = 0; i < 4; i++) total += std::exp(-(100.0 - lines[i].value) / 20);
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(counts[i] / double(draws), std::exp(-(100.0 - lines[i].value) / 20) / total, 0.01) << i;
    EXPECT_EQ(counts[4], 0);
    EXPECT_GT(counts[3], 0);  // a loss of exactly the largest is still a choice
}

TEST(Skill, AMateOrNoTemperatureTakesTheBestLine) {
    Skill skill = skillAt(true, SKILL_ELO_MIN, 20, 3);
    const std::vector<RootLine> mating = linesScoring({MATE - 1, MATE - 3, MATE - 5});
    const std::vector<RootLine> close = linesScoring({10, 9, 8});
    for (int i = 0; i < 100; i++) {
        EXPECT_EQ(chooseSkillLine(skill, SkillPlan{1000, 3, 1000, 1000}, mating.data(), 3, nullptr, 0), 0);
        EXPECT_EQ(chooseSkillLine(skill, SkillPlan{1000, 3, 0, 1000}, close.data(), 3, nullptr, 0), 0);
    }
}

// A line is a choice only when the depth before liked it too: a move that one depth finds good and
// the other loses with (a queen the shallower depth saw hanging) is not played.
TEST(Skill, AChoiceMustHoldAtBothOfTheLastDepths) {
    const SkillPlan plan{1000, 4, 50, 60};
    const std::vector<RootLine> last = linesScoring({100, 95, 90, 85}, {1, 2, 3, 4});
    const struct {
        std::vector<RootLine> before;
        std::set<int> choices;  // lines of last that may be chosen
    } cases[] = {
        {{}, {0, 1, 2, 3}},                                     // the first depth alone
        {linesScoring({300, 100, 95, 60}, {2, 1, 3, 4}), {1}},  // 1 lost 200 before, 3 and 4 more
        {linesScoring({100, 50, 40}, {1, 3, 9}), {0, 2}},       // 2 and 4 were not among the lines
        {linesScoring({500, 100, 90, 80}, {9, 1, 2, 3}), {0}},  // none held: the best line
    };
    for (const auto& c : cases) {
        Skill skill = skillAt(true, 1000, 20, 5);
        std::set<int> chosen;
        for (int i = 0; i < 2000; i++)
            chosen.insert(
                chooseSkillLine(skill, plan, last.data(), 4, c.before.data(), static_cast<int>(c.before.size())));
        EXPECT_EQ(chosen, c.choices) << c.before.size();
    }
}

class WeakenedSearch : public SearchTest {
   protected:
    // A weakened search of fen from a cleared table, on the test's one-thread pool or on threads.
    Move play(const std::string& fen, Skill& skill, Thread* on = nullptr) {
        Thread* p = on ? on : pool;
        Board board = boardOf(fen);
        resetThreadPool(p);
        clearTT(testTable());
        Limits limits;  // a clock game, long enough that no budget here is cut by it on a slow build
        limits.startTime = getRealTime();
        limits.timeLeft = 600000;
        limits.increment = 6000;
        SearchSettings settings = testSettings();
        settings.skill = &skill;
        const Move move = getBestMove(p, board, limits, settings);
        nodes = nodesSearchedThreadPool(p);
        return move;
    }
    uint64_t nodes = 0;
};

// However freely the weakest level chooses, it mates in one and takes a hanging queen.
TEST_F(WeakenedSearch, TheWeakestLevelMatesInOneAndTakesAHangingQueen) {
    const struct {
        const char* fen;
        const char* to;  // where the move must go
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/R2n2K1 w - - 0 1", "a8"},  // mate, or a knight for free
        {"r1b1kbnr/pppp1ppp/2n5/4p3/4P2q/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 4", "h4"},
        {"rnb1kbnr/pppp1ppp/8/4p3/4P3/5q2/PPPP1PPP/RNBQKBNR w KQkq - 0 3", "f3"},  // three ways to take it
    };
    for (const auto& c : cases) {
        for (Skill skill : {skillAt(true, SKILL_ELO_MIN, 20), skillAt(false, SKILL_ELO_MAX, 0)}) {
            for (uint64_t seed = 1; seed <= 25; seed++) {
                seedSkill(skill, seed);
                EXPECT_EQ(moveText(play(c.fen, skill)).substr(2, 2), c.to) << c.fen << " seed " << seed;
            }
        }
    }
}

// The weakest level does not always play the same move, and plays only moves among its best lines.
TEST_F(WeakenedSearch, TheWeakestLevelVariesAmongItsBestLines) {
    const char* fen = "r1bq1rk1/pp2b1pp/n1pp1n2/3P1p2/2P1p3/2N1P2N/PP2BPPP/R1BQ1RK1 b - - 2 10";
    const SkillPlan plan = skillPlanForElo(SKILL_ELO_MIN);
    std::set<Move> played;
    for (uint64_t seed = 1; seed <= 40; seed++) {
        Skill skill = skillAt(true, SKILL_ELO_MIN, 20, seed);
        const Move move = play(fen, skill);
        played.insert(move);
        const RootLine* lines = pool->shared->settled;
        const int count = pool->shared->info.lineCount;
        ASSERT_EQ(count, plan.lines);
        int k = 0;
        while (k < count && lines[k].pv.line[0] != move) k++;
        ASSERT_LT(k, count) << moveText(move) << " seed " << seed;
        EXPECT_LE(lines[0].value - lines[k].value, plan.maxLoss) << moveText(move) << " seed " << seed;
    }
    EXPECT_GE(played.size(), 3u);
}

// The work is the node budget, whatever the clock and the Threads value: the same seed on a
// cleared table plays the same move after the same number of nodes. (The top setting's budget is
// meant to be cut by fast clocks; 2250's is a fifth of it.)
TEST_F(WeakenedSearch, TheNodeBudgetIsTheWorkWhateverTheThreads) {
    const char* fen = "r1bq1rk1/pp2b1pp/n1pp1n2/3P1p2/2P1p3/2N1P2N/PP2BPPP/R1BQ1RK1 b - - 2 10";
    Thread* three = createThreadPool(3);
    for (int elo : {SKILL_ELO_MIN, 1700, 2250}) {
        const SkillPlan plan = skillPlanForElo(elo);
        Skill skill = skillAt(true, elo, 20, 99);
        const Move alone = play(fen, skill);
        const uint64_t aloneNodes = nodes;
        // At the bottom the depths always completed cost more than the budget.
        if (elo > SKILL_ELO_MIN) {
            EXPECT_LE(aloneNodes, plan.nodes + 1024) << elo;
            EXPECT_GT(aloneNodes, plan.nodes / 4) << elo;
        }
        seedSkill(skill, 99);
        EXPECT_EQ(play(fen, skill, three), alone) << elo;
        EXPECT_EQ(nodes, aloneNodes) << elo;
    }
    deleteThreadPool(three);
}

}  // namespace
