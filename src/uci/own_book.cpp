#include "uci/own_book.h"

#include <chrono>
#include <random>
#include <string>

#include "uci/launcher.h"
#include "uci/protocol_output.h"
#include "uci/uci.h"

void initOwnBook(OwnBook& own) {
    closeBook(&own.book);
    own.enabled = false;
    own.heaviest = false;
    // Games started the same way should not all follow the same line of the book.
    const uint64_t now = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    own.random.state = now ^ (static_cast<uint64_t>(std::random_device{}()) << 32);
}

bool useBookFile(OwnBook& own, std::string_view value, FILE* out) {
    if (value.empty() || value == "<empty>") {
        closeBook(&own.book);
        return true;
    }
    const std::string path(value);
    std::string why;
    if (!openBook(&own.book, path, &why)) {
        const std::string kept = bookIsOpen(own.book) ? own.book.path : "<empty>";
        protocolWritef(out, "info string %s; BookFile stays %s\n", why.c_str(), kept.c_str());
        return false;
    }
    protocolWritef(out, "info string book file %s: %llu entries\n", path.c_str(),
                   static_cast<unsigned long long>(own.book.entryCount));
    return true;
}

bool answerGoFromBook(LoopState& state, const Limits& limits, bool unmatched) {
    OwnBook& own = state.engine.book;
    if (!own.enabled || !bookIsOpen(own.book) || state.board.chess960) return false;
    // These ask for the search's own view of the position, not for a move to play.
    const bool analysis = limits.infinite || limits.ponder || limits.nodeLimit || limits.mateLimit ||
                          limits.searchMoveCount > 0 || unmatched;
    if (analysis) return false;

    Board board = state.board;
    const BookChoice choice = chooseBookMove(own.book, board, own.heaviest, own.random);
    if (choice.move == NO_MOVE) return false;
    std::string text = "info string book move " + bestMoveText(board, choice.move) + " (weight " +
                       std::to_string(choice.weight) + " of " + std::to_string(choice.totalWeight) + ")\n";
    Move ponder = NO_MOVE;
    if (state.engine.options.ponder) {
        // The reply the book expects: its heaviest move in the position the book move leads to.
        Board after = board;
        Undo undo;
        applyMove(after, choice.move, undo);
        ponder = chooseBookMove(own.book, after, true, own.random).move;
    }
    protocolWrite(state.out, text + bestMoveLine(board, choice.move, ponder, state.engine.options.ponder));
    return true;
}
