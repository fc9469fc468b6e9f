#include "movegen/perft.h"

#include "board/attack_queries.h"
#include "movegen/movegen.h"

uint64_t perft(Board& board, int depth) {
    if (depth == 0) return 1;
    if (depth < 0) return 0;  // not a tree to count; answered without recursing

    Move moves[MAX_MOVES];
    int noisy = 0, quiet = 0;
    genAllNoisyMoves(board, moves, &noisy);
    genAllQuietMoves(board, moves + noisy, &quiet);

    uint64_t total = 0;
    for (int i = noisy + quiet - 1; i >= 0; i--) {
        Undo undo;
        applyMove(board, moves[i], undo);
        const int mover = !board.sideToMove;
        if (!squareIsAttacked(board, mover, kingSquare(board, mover))) total += perft(board, depth - 1);
        revertMove(board, moves[i], undo);
    }
    return total;
}
