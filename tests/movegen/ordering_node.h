#pragma once
// A node as the move picker sees it: a position, the move that led to it and a search thread's
// ordering tables, zeroed as the pool hands them out.
#include <memory>

#include "helpers.h"
#include "movegen/history.h"

struct OrderingNode {
    Board board;
    Move previous;  // NO_MOVE, as at the root, until a test sets it
    OrderingTables tables;
};

inline std::unique_ptr<OrderingNode> nodeOn(const char* fen) {
    auto node = std::make_unique<OrderingNode>();
    node->board = boardOf(fen);
    return node;
}
