#pragma once
// Per-thread search records, the per-search limits and report record, and the stop machinery.
#include <atomic>

#include "board/board.h"
#include "eval/pawnking.h"

struct Limits {
    int depthLimit;
    double moveTime;
    int byMoveTime;
    int byDepth;
    int selfManaged;
    double startTime;
    double timeLeft;
    double increment;
    double movesToGo;
};

struct PVariation {
    Move line[MAX_PLY];
    int length;
};

struct SearchInfo {
    int depth;
    int values[MAX_PLY];
    Move bestMoves[MAX_PLY];
    double startTime;
    double targetTime;
    double targetCap;
    double hardLimit;
    int changeCountdown;
};

struct Thread {
    Limits* limits;
    SearchInfo* info;
    Board board;
    PVariation pv;
    int lastValue;
    std::atomic<int> depth;
    std::atomic<int> seldepth;
    std::atomic<uint64_t> nodes;
    std::atomic<uint64_t> tbhits;
    int* evalStack;
    int evalStackBuffer[MAX_PLY + 4];
    Move* moveStack;
    Move moveStackBuffer[MAX_PLY + 4];
    int threadCount;
    Thread* pool;

    Move killers[MAX_PLY][2];
    int16_t history[2][64][64];
    int16_t counterHistory[6][64][6][64];
    Move counterMoves[2][6][64];

    PawnKingTable pawnKingTable;
};

// Set by "stop" and by the main thread when the search is over; read at every node.
extern std::atomic<int> ABORT_SIGNAL;
