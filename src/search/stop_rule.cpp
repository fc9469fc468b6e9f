#include "search/stop_rule.h"

#include "search/time_management.h"

namespace {

// From "ponderhit" on, a clock game keeps to the soft target of a search started then, and at any
// node: the depth under way began long before and may be far from done. A ponder that completed
// a depth past the target before "ponderhit" has gone as deep as a search on that clock would: it
// answers at once.
bool ponderhitTargetMet(const SearchInfo& info, const Limits& limits, double elapsed) {
    return limits.ponder && info.modes.selfManaged && (info.ponder->wentDeep || elapsed > info.targetTime);
}

bool stopsAtNode(Thread& thread) {
    const Limits& limits = *thread.limits;
    SearchInfo& info = *thread.info;
    const LimitModes modes = info.modes;
    const bool mainThread = &thread == thread.pool;
#ifdef VELLORIC_SEARCH_YIELDS
    if (mainThread) readCommandsDuringSearch();
#endif
    if (mainThread && limits.ponder) takePonderhit(info);
    // Pondering goes past a depth limit; from "ponderhit" on, that depth is done and answers.
    if (limits.ponder && modes.byDepth && mainThread && ponderhitSeen(info) && info.depth >= limits.depthLimit)
        return true;
    if (limits.nodeLimit && thread.depth.load(std::memory_order_relaxed) > limits.leastDepth &&
        nodesSearchedThreadPool(thread.pool) >= limits.nodeLimit) {
        thread.shared->ABORT_SIGNAL.store(1, std::memory_order_relaxed);
        return true;
    }
    if (!modes.selfManaged && !modes.byMoveTime) return false;
    // Until "ponderhit" there is no clock; the main thread then stops the helpers.
    if (limits.ponder && (!mainThread || !ponderhitSeen(info))) return false;
    if (thread.depth.load(std::memory_order_relaxed) <= 1) return false;
    const double elapsed = budgetElapsed(info, limits);
    return elapsed >= info.hardLimit || ponderhitTargetMet(info, limits, elapsed);
}

bool stopsAfterDepth(Thread& thread, int depth, int value) {
    const Limits& limits = *thread.limits;
    SearchInfo& info = *thread.info;
    const LimitModes modes = info.modes;
    takePonderhit(info);
    if (!ponderhitSeen(info)) return false;
    const double elapsed = budgetElapsed(info, limits);
    return (modes.byDepth && depth >= limits.depthLimit) || (modes.byMoveTime && elapsed > limits.moveTime) ||
           (modes.selfManaged && elapsed > info.targetTime) || (modes.selfManaged && elapsed > info.hardLimit) ||
           ponderhitTargetMet(info, limits, elapsed) || mateLimitReached(limits, value) ||
           (limits.nodeLimit && depth >= limits.leastDepth &&
            nodesSearchedThreadPool(thread.pool) >= limits.nodeLimit) ||
           (modes.selfManaged && mateIsSettled(info, depth));
}

}  // namespace

bool searchMustStop(Thread& thread, StopPoint point, int depth, int value) {
    return point == StopPoint::Node ? stopsAtNode(thread) : stopsAfterDepth(thread, depth, value);
}

bool clockSpentAtStart(const Limits& limits, const SearchInfo& info) {
    return info.modes.selfManaged && !limits.ponder && info.hardLimit <= 0;
}

namespace {

bool waitsFor(const Limits& limits, bool infinite, int value) {
    const LimitModes modes = limitModes(limits);
    const bool mateAlone =
        limits.mateLimit && !modes.selfManaged && !modes.byDepth && !modes.byMoveTime && !limits.nodeLimit;
    return infinite || (mateAlone && !mateLimitReached(limits, value));
}

}  // namespace

// "ponder" holds the answer as "infinite" does until "ponderhit".
bool answerWaits(const Limits& limits, int value) { return waitsFor(limits, limits.infinite || limits.ponder, value); }

bool endsOnlyOnCommand(const Limits& limits, bool ponderhitCame) {
    // From "ponderhit" on a ponder search runs on its clock, no longer as an infinite one.
    return waitsFor(limits, (limits.infinite || limits.ponder) && !(limits.ponder && ponderhitCame), 0);
}
