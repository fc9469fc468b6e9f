/*
 * Sets up the process-wide tables once, then makes a search pool per call on request.
 */
#include "uci/engine_init.h"

#include <mutex>

#include "board/attacks.h"
#include "board/bitboards.h"
#include "board/board.h"
#include "eval/psqt.h"
#include "search/selective.h"

Thread* initEngine(int threads) {
    // The order matters: the masks read the slider tables.
    static std::once_flag filled;
    // Threads calling at the same time wait here until the tables are filled.
    std::call_once(filled, [] {
        initAttacks();
        initializePSQT();
        initMasks();
        initializeZorbist();
        initSearch();
    });
    // A negative count also gives nullptr.
    return threads > 0 ? createThreadPool(threads) : nullptr;
}
