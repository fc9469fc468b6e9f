#pragma once
// A zeroed search thread on a position, as the pool would hand it to the move picker.
#include <memory>

#include "movegen/move_text.h"
#include "search/thread.h"

inline std::unique_ptr<Thread> threadOn(const char* fen) {
    auto thread = std::make_unique<Thread>();
    prepareThread(*thread, thread.get(), 1);
    thread->board = boardFrom(fen);
    return thread;
}
