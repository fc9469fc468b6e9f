/*
 * Brings the engine to a usable state: lookup tables first, once per process, then the hash table
 * and search pool on every call that asks for them.
 */
#include "uci/engine_init.h"

#include <mutex>

#include "board/attacks.h"
#include "board/bitboards.h"
#include "board/board.h"
#include "eval/psqt.h"
#include "search/selective.h"
#include "search/tt.h"

Thread* initEngine(int threads, int hashMB) {
    // The order matters: the masks read the slider tables.
    static std::once_flag filled;
    // A second thread calling meanwhile waits here until the tables are full.
    std::call_once(filled, [] {
        initAttacks();
        initializePSQT();
        initMasks();
        initializeZorbist();
        initSearch();
    });
    if (hashMB > 0) initTT(static_cast<uint64_t>(hashMB));
    return threads > 0 ? createThreadPool(threads) : nullptr;
}
