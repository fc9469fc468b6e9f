#pragma once
// When a search is over: the one rule, asked at nodes, after each completed depth, and by the
// launcher that holds an answer only a command may release.
#include "search/thread.h"

enum class StopPoint {
    Node,       // any thread, every 1024 of its nodes
    DepthDone,  // the main thread, after it completed depth with value
};

#ifdef VELLORIC_SEARCH_YIELDS
// A program without threads (the WebAssembly one for pages without shared memory) searches on the
// thread that reads the commands: its main thread hands them a turn from the node test
// (uci/launcher.cpp).
void readCommandsDuringSearch();
#endif

// Whether the search must stop now.
// At a node: the clock's hard limit (never during depth 1), the node count of all threads
// together (which stops every thread), and, once "ponderhit" has come, a depth limit a ponder
// search went past, the soft target of its clock, and a ponder that went past that target before
// "ponderhit". After a depth: the depth limit, the move time, the soft target and the hard limit
// of a clock game (with the ponder rules above), the node count, the mate asked for, and a mate a
// clock game has settled. Until its "ponderhit" a ponder search stops on nothing of its own, and
// helpers never consult the clock of one.
bool searchMustStop(Thread& thread, StopPoint point, int depth = 0, int value = 0);

// Whether a clock game's budget is spent before it begins: it stops after its first depth, so
// waking helpers for it would cost more time than the depth.
bool clockSpentAtStart(const Limits& limits, const SearchInfo& info);

// Whether a finished search holds its answer until "stop" (or, pondering, "ponderhit"): under
// "infinite" and "ponder", and under "mate" alone until the mate asked for is found. value is
// the score of the last completed depth.
bool answerWaits(const Limits& limits, int value);

// Whether only a command can end a search with these limits; ponderhitCame: its "ponderhit" has
// come (for a ponder search).
bool endsOnlyOnCommand(const Limits& limits, bool ponderhitCame = false);

// The stop test made at every node, after the node has been counted. True when the thread leaves
// its current depth (thread.abandoned): the node then returns at once, and so does every frame
// above it, with a value no caller uses.
inline bool pollAbort(Thread& thread) {
    if (((thread.nodes.load(std::memory_order_relaxed) & 1023) == 1023 && searchMustStop(thread, StopPoint::Node)) ||
        thread.shared->ABORT_SIGNAL.load(std::memory_order_relaxed)) {
        thread.abandoned = true;
        return true;
    }
    return false;
}
