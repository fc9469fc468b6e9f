#pragma once
// What a running engine has: its search pool, its transposition table, its book, its network, its
// endgame tables and the options' values. The command loop owns one record for the whole run;
// each "go" hands the launcher what it needs.
#include <string>

#include "eval/nnue/network.h"
#include "search/skill.h"
#include "search/thread.h"
#include "search/tt.h"
#include "uci/own_book.h"

struct TBRegistry;

// "Use NNUE"'s default: the network, which a match showed stronger; false gives the hand-made
// evaluation exactly as it was.
constexpr bool USE_NNUE_DEFAULT = true;

// What the engine holds of its network between searches: the network loaded (the built-in one
// until EvalFile names another), where it came from, and whether the search evaluates with it.
struct NnueState {
    Network network;
    std::string file;  // empty for the built-in network
    bool use = USE_NNUE_DEFAULT;
};

// The built-in network, in use when USE_NNUE_DEFAULT says so.
void openNnueState(NnueState& state);

// The network a search evaluates with: null for the hand-made evaluation.
inline const Network* networkInUse(const NnueState& state) { return state.use ? &state.network : nullptr; }

// The options' values, each in one home and each set from the option table's default
// (openEngine). The search's share is search (its skill points at skill, its network follows the
// network state, its tables are the record's); OwnBook and BookBestMove live in the book, Use NNUE
// and EvalFile in the network state, UCI_Chess960 in the position (its Board::chess960), Hash and
// Threads in what they size, SyzygyPath in the tablebase registry and Debug Log File in the log.
struct EngineOptions {
    SearchSettings search;  // MoveOverhead, MultiPV, SyzygyProbeDepth/Limit, Syzygy50MoveRule
    Skill skill;            // UCI_LimitStrength, UCI_Elo, Skill Level, and their random source
    bool ponder;            // Ponder: "bestmove X ponder Y"
    bool showWdl;           // UCI_ShowWDL: info lines with a score carry "wdl W D L"
    bool analyseMode;       // UCI_AnalyseMode: kept for GUIs that send it; it changes nothing
    // The search's tunable values for the network (search.networkParams points here), set by the
    // tuning options that "uci" does not list: one for each entry of SearchValueTable.
    SearchParams networkParams;
};

struct Engine {
    Thread* pool;
    TTable table;  // sized by Hash; the options' search settings point at it
    OwnBook book;
    NnueState nnue;
    TBRegistry* tables;  // created with the record (the registry is large), never replaced
    EngineOptions options;
};

// An engine searching with pool (the record owns it from now on) and a table of hashMB megabytes
// (as Hash sizes it): the built-in network, no book, no endgame tables, every other option at the
// default the option table lists. The record stays where it is: the options' search settings point
// into it.
void openEngine(Engine& engine, Thread* pool, int hashMB);

// Releases the pool, the table, the book and the endgame tables; the caller has stopped any search.
void closeEngine(Engine& engine);
