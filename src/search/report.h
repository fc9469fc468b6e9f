#pragma once
// What a search tells whoever started it, as plain records: the caller's reporter turns them into
// text (the command loop into protocol lines) or keeps them. No record owns what it points to; a
// reporter copies what it keeps.
#include <cstdint>

#include "board/board.h"

enum class ScoreBound { Exact, Lower, Upper };

// One line of a completed depth, or of a failed aspiration window (then a bound).
struct DepthReport {
    int depth;
    int seldepth;
    int multipv;  // the line's number among several; 0 when the search has one line
    int score;    // already clamped into the window of a bound
    ScoreBound bound;
    int elapsed;  // milliseconds since "go"
    uint64_t nodes;
    int nps;
    uint64_t tbhits;
    int hashfull;
    const Move* line;
    int length;
    const Board* root;  // the position searched: how moves are written, what the score means
    bool network;       // scored by the network, not the hand-made evaluation
};

// The root move the main thread starts on, number counting from 1 at this depth.
struct CurrmoveReport {
    int depth;
    Move move;
    int number;
    const Board* root;
};

// A root answered by the tables without a search; multipv 0 when one line was asked for.
struct TablebaseRootReport {
    Move move;
    int score;
    int multipv;
    const Board* root;
};

// The caller's reporter: each member may be null (that report is dropped). The search calls them
// on its main thread, never from a helper.
struct Reporter {
    void* context;
    void (*depth)(void* context, const DepthReport& report);
    void (*currmove)(void* context, const CurrmoveReport& report);
    void (*tablebaseRoot)(void* context, const TablebaseRootReport& report);
    // The root has no legal move: mated (inCheck) or stalemated. Nothing is searched.
    void (*noLegalMove)(void* context, bool inCheck);
};
