#include "search/stop_rule.h"

#include "search/time_management.h"

namespace {

bool stopsAtNode(Thread& thread) {
    const Limits& limits = *thread.limits;
    SearchInfo& info = *thread.info;
    const bool mainThread = &thread == thread.pool;
    // Pondering goes past a depth limit; from "ponderhit" on, that depth is done and answers.
    if (limits.ponder && limits.byDepth && mainThread && ponderhitSeen(info) && info.depth >= limits.depthLimit)
        return true;
    if (limits.nodeLimit && thread.depth.load(std::memory_order_relaxed) > limits.leastDepth
        && nodesSearchedThreadPool(thread.pool) >= limits.nodeLimit) {
        thread.shared->ABORT_SIGNAL.store(1, std::memory_order_relaxed);
        return true;
    }
    if (!limits.selfManaged && !limits.byMoveTime) return false;
    // Until "ponderhit" there is no clock; the main thread then stops the helpers.
    if (limits.ponder && (!mainThread || !ponderhitSeen(info))) return false;
    if (thread.depth.load(std::memory_order_relaxed) <= 1) return false;
    const double elapsed = budgetElapsed(info, limits);
    // After "ponderhit" the soft target counts at any node, as it would for a search started
    // then: the depth under way began long before and may be far from done.
    return elapsed >= info.hardLimit || (limits.ponder && limits.selfManaged && elapsed > info.targetTime);
}

bool stopsAfterDepth(Thread& thread, int depth, int value) {
    const Limits& limits = *thread.limits;
    SearchInfo& info = *thread.info;
    if (!ponderhitSeen(info)) return false;
    const double elapsed = budgetElapsed(info, limits);
    return (limits.byDepth && depth >= limits.depthLimit)
        || (limits.byMoveTime && elapsed > limits.moveTime)
        || (limits.selfManaged && elapsed > info.targetTime)
        || (limits.selfManaged && elapsed > info.hardLimit)
        || mateLimitReached(limits, value)
        || (limits.nodeLimit && depth >= limits.leastDepth && nodesSearchedThreadPool(thread.pool) >= limits.nodeLimit)
        || (limits.selfManaged && mateIsSettled(info, depth));
}

}  // namespace

bool searchMustStop(Thread& thread, StopPoint point, int depth, int value) {
    return point == StopPoint::Node ? stopsAtNode(thread) : stopsAfterDepth(thread, depth, value);
}

bool clockSpentAtStart(const Limits& limits, const SearchInfo& info) {
    return limits.selfManaged && !limits.ponder && info.hardLimit <= 0;
}

bool answerWaits(const Limits& limits, int value) {
    const bool mateAlone = limits.mateLimit && !limits.selfManaged && !limits.byDepth && !limits.byMoveTime
                        && !limits.nodeLimit;
    return limits.infinite || (mateAlone && !mateLimitReached(limits, value));
}
