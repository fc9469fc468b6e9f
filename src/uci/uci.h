#pragma once
// Program start-up and the UCI command loop.
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "board/board.h"
#include "search/thread.h"
#include "uci/engine.h"
#include "uci/launcher.h"

// What the command loop owns for the whole run: the position, the engine, the launcher of its
// searches, where replies go and the buffer of the input reader.
struct LoopState {
    // Its chess960 flag is UCI_Chess960: how FENs and moves are read and castles written.
    Board board;
    Engine engine;
    Launcher launcher;
    FILE* out;
    char* inputBuffer;
    std::size_t inputCapacity;
};

// The start position, an engine searching with pool (owned from now on) and a table of hashMB
// megabytes, and replies written to out.
void openLoopState(LoopState& state, Thread* pool, int hashMB, FILE* out);

// Ends a running search and releases the pool and the input buffer.
void closeLoopState(LoopState& state);

// Carries out one command line; false for "quit", which leaves a running search running.
bool runCommand(LoopState& state, std::string_view line);

// Reads and carries out commands from in: 0 after "quit", 1 when the input ends.
int commandLoop(LoopState& state, FILE* in);

// A pool of the Threads value, within what the machine can run; a line to out says when it is
// smaller.
Thread* createSearchPool(int threads, FILE* out);

int uciMain(int argc, char** argv);
