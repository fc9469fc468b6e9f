// The "eval" command: reruns the evaluation's steps one group at a time and prints each
// group's halves per side. Kept apart so the normal evaluation pays nothing for it.
#include <memory>

#include "board/bitboards.h"
#include "eval/eval_info.h"
#include "eval/evaluate.h"
#include "eval/psqt.h"
#include "eval/weights.h"

namespace {

// The order is that of the printed rows and must match TraceLabel, which is indexed by these
// values. TRACE_COUNT sizes both tables and stays last.
enum TraceTerm {
    TRACE_MATERIAL,
    TRACE_PAWNS,
    TRACE_KNIGHTS,
    TRACE_BISHOPS,
    TRACE_ROOKS,
    TRACE_QUEENS,
    TRACE_KINGS,
    TRACE_PASSED,
    TRACE_THREATS,
    TRACE_TEMPO,
    TRACE_COUNT
};

constexpr const char* TraceLabel[TRACE_COUNT] = {
    "Material+PSQT", "Pawns+shelter", "Knights",      "Bishops", "Rooks",
    "Queens",        "King safety",   "Passed pawns", "Threats", "Tempo",
};

// Each side's own sum of its pieces' material and square bonuses (PSQT is white-positive).
int materialOf(const Board& board, int colour) {
    int score = 0;
    Bitboard pieces = board.byColour[colour];
    while (pieces) {
        const int sq = poplsb(&pieces);
        score += PSQT[board.mailbox[sq]][sq];
    }
    // Black's sum comes out negative when black has material, so it is turned round: printRow and
    // the totals subtract black from white.
    return colour == WHITE ? score : -score;
}

// The total is subtracted while still packed and split into its halves only for printing.
void printRow(std::FILE* out, const char* label, int white, int black) {
    const int total = white - black;
    std::fprintf(out, "%-14s| %6d %6d | %6d %6d | %6d %6d\n", label, ScoreMG(white), ScoreEG(white), ScoreMG(black),
                 ScoreEG(black), ScoreMG(total), ScoreEG(total));
}

}  // namespace

void printEvaluation(const Board& board, std::FILE* out) {
    int terms[TRACE_COUNT][2] = {};

    // Always the cache-miss path, so the pawn and shelter terms are computed afresh.
    EvalInfo ei;
    // Leaves pkentry null, which is what makes evaluateKings add the shelter to pkeval.
    initializeEvalInfo(ei, board);
    for (int colour = WHITE; colour <= BLACK; colour++) {
        terms[TRACE_MATERIAL][colour] = materialOf(board, colour);
        // This assigns, while evaluateKings later adds to the same slot, so it has to come first.
        ei.pkeval[colour] = evaluatePawns(ei, board, colour);
    }
    for (int colour = WHITE; colour <= BLACK; colour++)
        terms[TRACE_KNIGHTS][colour] = evaluateKnights(ei, board, colour);
    for (int colour = WHITE; colour <= BLACK; colour++)
        terms[TRACE_BISHOPS][colour] = evaluateBishops(ei, board, colour);
    for (int colour = WHITE; colour <= BLACK; colour++) terms[TRACE_ROOKS][colour] = evaluateRooks(ei, board, colour);
    for (int colour = WHITE; colour <= BLACK; colour++) terms[TRACE_QUEENS][colour] = evaluateQueens(ei, board, colour);
    // evaluateKings reads the other side's attack sets and king-attacker counts, so the piece
    // loops above must have finished for both colours.
    for (int colour = WHITE; colour <= BLACK; colour++) terms[TRACE_KINGS][colour] = evaluateKings(ei, board, colour);
    for (int colour = WHITE; colour <= BLACK; colour++) {
        // Read only now, because the king step has just added the shelter to the pawn score. Taken
        // earlier, the row would lack it.
        terms[TRACE_PAWNS][colour] = ei.pkeval[colour];
        terms[TRACE_PASSED][colour] = evaluatePassedPawns(ei, board, colour);
        terms[TRACE_THREATS][colour] = evaluateThreats(ei, board, colour);
    }
    // Entered as the mover's own bonus; the subtraction of black from white turns it against white
    // in the total when black is to move.
    terms[TRACE_TEMPO][board.sideToMove] = Tempo[WHITE];

    std::fprintf(out, "%-14s| %13s | %13s | %13s\n", "Term", "White", "Black", "Total");
    std::fprintf(out, "%-14s| %6s %6s | %6s %6s | %6s %6s\n", "", "MG", "EG", "MG", "EG", "MG", "EG");
    std::fprintf(out, "--------------+---------------+---------------+--------------\n");
    int sum[2] = {0, 0};
    for (int term = 0; term < TRACE_COUNT; term++) {
        printRow(out, TraceLabel[term], terms[term][WHITE], terms[term][BLACK]);
        sum[WHITE] += terms[term][WHITE];
        sum[BLACK] += terms[term][BLACK];
    }
    std::fprintf(out, "--------------+---------------+---------------+--------------\n");
    printRow(out, "Total", sum[WHITE], sum[BLACK]);

    const int phase = evaluatePhase(board), scale = evaluateScaleFactor(board);
    std::fprintf(out, "Phase: %d / 256 (0 = all material, 256 = none)\n", phase);
    std::fprintf(out, "Scale factor: %d / 128 (endgame half)\n", scale);

    // Repeats the last step of evaluateBoard on the summed table, but keeps white's view. Drawn
    // material is tested afterwards because the table is printed even for such positions.
    const int blended = blendScore(sum[WHITE] - sum[BLACK], phase, scale);
    if (evaluateDraws(board))
        std::fprintf(out, "Drawn material: evaluation is 0\n");
    else
        std::fprintf(out, "Blended (white's view): %d\n", blended);

    // The final figure is evaluateBoard's own, from a cache of the command's own.
    auto table = std::make_unique<PawnKingTable>();
    // This number is from the side to move's view, unlike the blended line above: with black to
    // move, a blended 35 corresponds to -35 here. The new table keeps the search's caches out of
    // the result.
    std::fprintf(out, "eval %d\n", evaluateBoard(board, *table));
}
