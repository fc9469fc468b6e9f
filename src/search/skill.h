#pragma once
// Playing below full strength: from a strength setting (UCI_LimitStrength with UCI_Elo, or Skill
// Level) to the work a search may do (nodes per move) and to how it chooses among its best root
// lines. The work is counted in nodes, not time, so that a setting plays alike on any machine and
// at any clock.
#include <cstdint>

#include "board/types.h"
#include "platform/random.h"

struct RootLine;

// The strength options and the random source of the choice. The command loop owns one; a search
// reads it and draws from its random source.
struct Skill {
    bool limitStrength;  // UCI_LimitStrength: UCI_Elo is in force
    int elo;             // UCI_Elo, within [SKILL_ELO_MIN, SKILL_ELO_MAX]
    int level;           // Skill Level, 0 to SKILL_LEVEL_FULL
    SplitMix random;     // the random source
};

constexpr int SKILL_ELO_MIN = 410;
constexpr int SKILL_ELO_MAX = 2450;
constexpr int SKILL_ELO_DEFAULT = 1500;
constexpr int SKILL_LEVEL_FULL = 20;

// What a weakened search does; nodes 0 means full strength, where nothing else applies.
struct SkillPlan {
    uint64_t nodes;   // work per move, the whole search's nodes
    int lines;        // best root lines scored, as MultiPV scores them
    int temperature;  // centipawns of loss that make a line e (2.718...) times less likely
    int maxLoss;      // lines losing more than this against the best are never chosen
};

// Depths a weakened search always completes whatever its node budget: enough to see a mate in one
// and a hanging queen.
constexpr int SKILL_LEAST_DEPTH = 2;

// Full strength, options at their defaults, seeded from the system's random device.
Skill defaultSkill();

// Reproducible choices from here on: the same seed gives the same draws.
void seedSkill(Skill& skill, uint64_t seed);

// A fresh seed from the system's random device ("ucinewgame": each game differs).
void reseedSkill(Skill& skill);

// The Elo in force, or 0 at full strength (UCI_LimitStrength false and Skill Level 20).
int skillElo(const Skill& skill);

// The Elo that a Skill Level below full strength stands for.
int skillLevelElo(int level);

// The plan for a setting on the Elo scale, clamped to [SKILL_ELO_MIN, SKILL_ELO_MAX].
SkillPlan skillPlanForElo(int elo);

// The plan in force; nodes 0 at full strength.
SkillPlan skillPlan(const Skill& skill);

// Which of lines[0 .. count) (the last depth's, best first) the weakened search plays. A line is a
// choice when it loses at most plan.maxLoss against the best both at the last depth and at the
// depth before (before[0 .. beforeCount), none at the first depth): a shallow search's scores
// swing from one depth to the next, and a move that only one of them likes is how material goes
// astray. Each choice weighs exp(-loss / temperature), with the larger of its two losses; the
// best line is the choice when no other is, and always when it mates. Draws from skill's random
// source.
int chooseSkillLine(Skill& skill, const SkillPlan& plan, const RootLine* lines, int count, const RootLine* before,
                    int beforeCount);

// The strength in force in words, for the option replies: "full strength", "Elo 1500" or
// "Skill Level 7 (Elo 1428)". Writes at most size characters into text, terminated.
void describeSkill(const Skill& skill, char* text, int size);
