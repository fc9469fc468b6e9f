#pragma once
// Fills the engine's start-up tables once for the whole test program, in the program's own order.
#include "board/attacks.h"
#include "board/bitboards.h"
#include "board/board.h"
#include "eval/psqt.h"
#include "search/search.h"
#include "search/tt.h"

inline void initEngineTables() {
    static const bool done = [] {
        initAttacks();
        initializePSQT();
        initMasks();
        initializeZorbist();
        initSearch();
        initTT(16);
        return true;
    }();
    (void)done;
}
