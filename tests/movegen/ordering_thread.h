#pragma once
// A zeroed search thread on a position, as the pool would hand it to the move picker.
#include <memory>

#include "helpers.h"
#include "search/thread.h"

inline std::unique_ptr<Thread> threadOn(const char* fen) {
    auto thread = std::make_unique<Thread>();
    prepareThread(*thread, thread.get(), 1);
    thread->board = boardOf(fen);
    return thread;
}
