#include "uci/init_tables.h"

#include <mutex>

#include "board/attacks.h"
#include "board/bitboards.h"
#include "board/board.h"
#include "eval/psqt.h"
#include "search/selective.h"

void initTables() {
    // The order matters: the masks read the slider tables.
    static std::once_flag filled;
    std::call_once(filled, [] {
        initAttacks();
        initializePSQT();
        initMasks();
        initializeZorbist();
        initSearch();
    });
}
