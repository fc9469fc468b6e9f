/*
 * Maps a strength setting to an Elo, the Elo to a plan interpolated between measured knots, and
 * the plan to a weighted random choice among root lines. An Elo of 0 stands for full strength
 * throughout and yields a plan of zeros. The random state lives in the caller's Skill and advances
 * with each draw, so a seed repeats a game's choices only if the draws come in the same order.
 */
#include "search/skill.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "search/thread.h"

namespace {

// The level model, from the weakest setting to the strongest. Each knot is a way of playing (work
// and choice); its Elo is what that way of playing measured in games, so the scale between knots
// is interpolated (the node count geometrically). The measured ladder is in docs/strength.md.
struct SkillKnot {
    int elo;
    double nodes;
    int lines;
    int temperature;
    int maxLoss;
};

constexpr SkillKnot Knots[] = {
    {410, 400, 15, 1160, 577}, {600, 400, 12, 653, 521}, {738, 400, 10, 400, 500}, {926, 400, 8, 250, 400},
    {1146, 400, 6, 120, 220},  {1215, 600, 6, 80, 180},  {1312, 1500, 5, 50, 130}, {1350, 1787, 5, 46, 123},
    {1600, 5822, 4, 25, 78},   {1800, 12849, 4, 17, 54}, {1950, 57181, 3, 8, 26},  {2250, 314735, 1, 0, 0},
    {2450, 1500000, 1, 0, 0},
};
constexpr int KNOT_COUNT = sizeof(Knots) / sizeof(Knots[0]);
// The ends must match the clamping range, or the interpolation would run outside the knots.
static_assert(Knots[0].elo == SKILL_ELO_MIN && Knots[KNOT_COUNT - 1].elo == SKILL_ELO_MAX);

}  // namespace

Skill defaultSkill() {
    Skill skill{false, SKILL_ELO_DEFAULT, SKILL_LEVEL_FULL, {0}};
    reseedSkill(skill);
    return skill;
}

void seedSkill(Skill& skill, uint64_t seed) { skill.random.state = seed; }

void reseedSkill(Skill& skill) {
    std::random_device device;
    // The device gives 32 bits a call, so two calls fill the 64-bit seed.
    seedSkill(skill, (static_cast<uint64_t>(device()) << 32) ^ device());
}

// Spreads levels 0 to 19 evenly over the Elo range, multiplying before the integer division: level
// 10 gives 410 + 2040 * 10 / 19 = 1483.
int skillLevelElo(int level) {
    level = std::clamp(level, 0, SKILL_LEVEL_FULL - 1);
    return SKILL_ELO_MIN + (SKILL_ELO_MAX - SKILL_ELO_MIN) * level / (SKILL_LEVEL_FULL - 1);
}

// An Elo limit takes precedence over the level. The lowest Elo is 410, so 0 cannot be mistaken for
// a setting.
int skillElo(const Skill& skill) {
    if (skill.limitStrength) return std::clamp(skill.elo, SKILL_ELO_MIN, SKILL_ELO_MAX);
    return skill.level < SKILL_LEVEL_FULL ? skillLevelElo(skill.level) : 0;
}

SkillPlan skillPlanForElo(int elo) {
    elo = std::clamp(elo, SKILL_ELO_MIN, SKILL_ELO_MAX);
    // Stops at the last but one knot so that k + 1 stays a valid index; the top Elo then gets t =
    // 1.
    int k = 0;
    while (k + 2 < KNOT_COUNT && Knots[k + 1].elo <= elo) k++;
    const SkillKnot &low = Knots[k], &high = Knots[k + 1];
    const double t = static_cast<double>(elo - low.elo) / (high.elo - low.elo);
    auto between = [t](double a, double b) { return a + (b - a) * t; };
    SkillPlan plan;
    // Interpolating logarithms makes equal Elo steps multiply the nodes equally: Elo 1700, halfway
    // between 5822 and 12849 nodes, gets about 8649.
    plan.nodes = static_cast<uint64_t>(std::lround(std::exp(between(std::log(low.nodes), std::log(high.nodes)))));
    plan.lines = static_cast<int>(std::lround(between(low.lines, high.lines)));
    plan.temperature = static_cast<int>(std::lround(between(low.temperature, high.temperature)));
    plan.maxLoss = static_cast<int>(std::lround(between(low.maxLoss, high.maxLoss)));
    return plan;
}

SkillPlan skillPlan(const Skill& skill) {
    const int elo = skillElo(skill);
    return elo ? skillPlanForElo(elo) : SkillPlan{};
}

int chooseSkillLine(Skill& skill, const SkillPlan& plan, const RootLine* lines, int count, const RootLine* before,
                    int beforeCount) {
    // These cases return the best line without consuming a draw, and keep a zero temperature out
    // of the division below.
    if (count <= 1 || plan.temperature <= 0 || lines[0].value > MATE_IN_MAX - 1) return 0;
    double weights[MAX_MOVES];
    double total = 0;
    for (int i = 0; i < count; i++) {
        int loss = lines[0].value - lines[i].value;
        if (beforeCount > 0) {
            int k = 0;
            while (k < beforeCount && before[k].pv.line[0] != lines[i].pv.line[0]) k++;
            // A line absent from the previous depth is put just past the limit, so its weight
            // becomes 0.
            loss = k < beforeCount ? std::max(loss, before[0].value - before[k].value) : plan.maxLoss + 1;
        }
        // At temperature 25 a loss of 50 weighs exp(-2), about 0.14 against 1 for no loss.
        weights[i] = loss <= plan.maxLoss ? std::exp(-static_cast<double>(loss) / plan.temperature) : 0;
        total += weights[i];
    }
    // Even the best line can be ruled out by its loss at the previous depth, leaving no weight at
    // all.
    if (total == 0) return 0;
    double draw = randomUniform(skill.random) * total;
    int chosen = 0;
    for (int i = 0; i < count; i++) {
        if (weights[i] == 0) continue;
        chosen = i;  // rounding may leave a sliver past the last weight: that one then
        if (draw < weights[i]) break;
        draw -= weights[i];
    }
    return chosen;
}

void describeSkill(const Skill& skill, char* text, int size) {
    const int elo = skillElo(skill);
    if (!elo)
        std::snprintf(text, static_cast<std::size_t>(size), "full strength");
    else if (skill.limitStrength)
        std::snprintf(text, static_cast<std::size_t>(size), "Elo %d", elo);
    else
        std::snprintf(text, static_cast<std::size_t>(size), "Skill Level %d (Elo %d)", skill.level, elo);
}
