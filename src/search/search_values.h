#pragma once
// The search's tunable values: margins, reductions and pruning depths, each declared once in
// SearchValueTable. The hand-made evaluation searches with the values it was built with
// (SpecifiedSearch, never tuned); the network with its own set, which starts at the table's
// network defaults and can be changed through the engine's unlisted tuning options.
#include <array>
#include <string_view>

// Indices into SearchParams::value, in the table's order.
enum SearchValueId : int {
    RAZOR_MARGIN,
    BETA_PRUNING_DEPTH,
    BETA_PRUNING_MARGIN,
    NULL_MOVE_BASE,
    NULL_MOVE_DEPTH_DIVISOR,
    NULL_MOVE_EVAL_DIVISOR,
    NULL_MOVE_EVAL_MAX,
    PROBCUT_DEPTH,
    PROBCUT_MARGIN,
    PROBCUT_REDUCTION,
    FUTILITY_MARGIN,
    FUTILITY_DEPTH,
    FUTILITY_HISTORY,
    LMP_DEPTH,
    LMP_SCALE,
    LMP_IMPROVING_SCALE,
    CMH_DEPTH,
    CMH_LIMIT,
    CMH_LIMIT_IMPROVING,
    SEE_PRUNING_DEPTH,
    SEE_PRUNING_MARGIN,
    SINGULAR_DEPTH,
    SINGULAR_TT_DEPTH,
    SINGULAR_MARGIN,
    LMR_BASE,
    LMR_DIVISOR,
    LMR_HISTORY_DIVISOR,
    QSEARCH_DELTA_MARGIN,
    ASPIRATION_WINDOW,
    SEARCH_VALUE_COUNT
};

// One tunable: its name (the tuning option's and the tuner's), the value the hand-made
// evaluation searches with, the network's default, the range it may be set in and the tuner's
// perturbation at the end of a run (in the value's own units).
struct SearchValueEntry {
    SearchValueId id;
    std::string_view name;
    int handMade;
    int network;
    int min, max;
    double step;
};

// clang-format off
inline constexpr std::array<SearchValueEntry, SEARCH_VALUE_COUNT> SearchValueTable = {{
    // id                      name                    hand-made network   min    max  step
    {RAZOR_MARGIN,            "RazorMargin",              350,    350,  100,   800,   30},
    {BETA_PRUNING_DEPTH,      "BetaPruningDepth",           8,      8,    3,    12,    1},
    {BETA_PRUNING_MARGIN,     "BetaPruningMargin",         85,     85,   30,   200,    8},
    {NULL_MOVE_BASE,          "NullMoveBase",               4,      4,    2,     7,    1},
    {NULL_MOVE_DEPTH_DIVISOR, "NullMoveDepthDivisor",       6,      6,    3,    12,    1},
    {NULL_MOVE_EVAL_DIVISOR,  "NullMoveEvalDivisor",      200,    200,   60,   500,   20},
    {NULL_MOVE_EVAL_MAX,      "NullMoveEvalMax",            3,      3,    0,     6,    1},
    {PROBCUT_DEPTH,           "ProbcutDepth",               5,      5,    3,    10,    1},
    {PROBCUT_MARGIN,          "ProbcutMargin",            100,    100,   30,   300,   12},
    {PROBCUT_REDUCTION,       "ProbcutReduction",           4,      4,    2,     6,    1},
    {FUTILITY_MARGIN,         "FutilityMargin",           100,    100,   40,   250,    8},
    {FUTILITY_DEPTH,          "FutilityDepth",              8,      8,    3,    12,    1},
    {FUTILITY_HISTORY,        "FutilityHistory",         6000,   6000, 1000, 16000,  600},
    // The late-move counts are a table by depth up to 8; the scales are per cent of its rows.
    {LMP_DEPTH,               "LmpDepth",                   8,      8,    3,     8,    1},
    {LMP_SCALE,               "LmpScale",                 100,    100,   40,   250,    8},
    {LMP_IMPROVING_SCALE,     "LmpImprovingScale",        100,    100,   40,   250,    8},
    {CMH_DEPTH,               "CmhDepth",                   2,      2,    1,     5,    1},
    {CMH_LIMIT,               "CmhLimit",                   0,      0, -6000, 3000,  300},
    {CMH_LIMIT_IMPROVING,     "CmhLimitImproving",      -2000,  -2000, -8000, 2000,  300},
    {SEE_PRUNING_DEPTH,       "SeePruningDepth",            8,      8,    3,    12,    1},
    {SEE_PRUNING_MARGIN,      "SeePruningMargin",          20,     20,    5,    60,    2},
    {SINGULAR_DEPTH,          "SingularDepth",             10,     10,    5,    14,    1},
    {SINGULAR_TT_DEPTH,       "SingularTtDepth",            3,      3,    1,     6,    1},
    {SINGULAR_MARGIN,         "SingularMargin",             2,      2,    1,     6,    1},
    // In hundredths: the reduction table is base + ln(depth) ln(moves) / divisor.
    {LMR_BASE,                "LmrBase",                   75,     75,    0,   200,    8},
    {LMR_DIVISOR,             "LmrDivisor",               225,    225,  120,   400,   12},
    {LMR_HISTORY_DIVISOR,     "LmrHistoryDivisor",       5000,   5000, 1500, 15000,  500},
    {QSEARCH_DELTA_MARGIN,    "QsearchDeltaMargin",       100,    100,    0,   400,   12},
    {ASPIRATION_WINDOW,       "AspirationWindow",          14,     14,    5,    50,    2},
}};
// clang-format on

// The values a search reads, and the tables that follow from them (deriveSearchParams).
struct SearchParams {
    int value[SEARCH_VALUE_COUNT];
    int lmr[64][64];  // late-move reductions by [depth][moves played]
    // Quiet moves tried before the rest are pruned, by improving and depth (LmpDepth is at most
    // 8: the entries past it are never read, and are there only so that no index can overrun).
    int lateMoveCounts[2][16];
    int counterMoveHistoryLimit[2];  // by improving
};

// Fills the derived tables of params from its values.
void deriveSearchParams(SearchParams& params);

// The hand-made evaluation's set and the network's defaults, filled by initSearch.
extern SearchParams SpecifiedSearch;
extern SearchParams NetworkSearchDefaults;

// The entry of that name exactly; null when there is none.
const SearchValueEntry* findSearchValue(std::string_view name);
