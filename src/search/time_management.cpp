#include "search/time_management.h"

#include <algorithm>
#include <cstdlib>

#include "platform/clock.h"

void initializeTimeManagment(SearchInfo& info, const Limits& limits, const SearchSettings& settings) {
    const double t = limits.timeLeft, inc = limits.increment, mtg = limits.movesToGo;

    if (info.modes.selfManaged) {
        if (mtg >= 0) {
            info.targetTime = 0.75 * t / (mtg + 5) + inc;
            info.targetCap = 4.0 * t / (mtg + 7) + inc;
            info.hardLimit = 10.0 * t / (mtg + 10) + inc;
        } else {
            const double x = t + 23 * inc;
            info.targetTime = 0.52 * x / 25;
            info.targetCap = 4.0 * x / 25;
            info.hardLimit = 10.0 * x / 25;
        }
        // Never plan past the clock. With no clock at all (timeLeft -1) or less left than the
        // overhead, every budget is negative and the search stops after its first depth.
        const double available = t - settings.MoveOverhead;
        info.targetTime = std::min(info.targetTime, available);
        info.targetCap = std::min(info.targetCap, available);
        info.hardLimit = std::min(info.hardLimit, available);
    } else if (info.modes.byMoveTime) {
        info.targetTime = info.targetCap = info.hardLimit = limits.moveTime;
    }
}

void updateTimeManagment(SearchInfo& info, int depth) {
    if (info.values[depth - 1] > info.values[depth] + 10) info.targetTime *= 1.05;

    if (info.bestMoves[depth - 1] == info.bestMoves[depth]) {
        if (info.changeCountdown > 0) info.targetTime *= 0.935;
        info.changeCountdown = std::max(info.changeCountdown - 1, 0);
    } else {
        info.targetTime *= 1 + (6 - info.changeCountdown) * 0.08;
        info.changeCountdown = 6;
    }

    info.targetTime = std::min(info.targetTime, info.targetCap);
}

void takePonderhit(SearchInfo& info) {
    if (ponderhitSeen(info)) return;
    PonderState& ponder = *info.ponder;
    const double at = ponder.hitAt.load(std::memory_order_acquire);
    if (at < 0) return;
    ponder.pondering = 0;
    ponder.clockStart = at;
    // A search started with the pondering would have stopped after that depth.
    ponder.wentDeep = info.depthDoneAt > info.targetTime;
}

double budgetElapsed(const SearchInfo& info, const Limits& limits) {
    return getRealTime() - (limits.ponder ? info.ponder->clockStart : info.startTime);
}

bool mateLimitReached(const Limits& limits, int value) {
    // Mate in p plies scores MATE - p and shows as (p + 1) / 2 moves.
    return limits.mateLimit > 0 && value > MATE_IN_MAX - 1 && (MATE + 1 - value) / 2 <= limits.mateLimit;
}

bool mateIsSettled(const SearchInfo& info, int depth) {
    const int value = info.values[depth];
    return depth >= 2 && std::abs(value) > MATE_IN_MAX - 1 && info.values[depth - 1] == value &&
           info.bestMoves[depth - 1] == info.bestMoves[depth];
}
