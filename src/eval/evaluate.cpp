// The evaluation driver: drawn material, the shared attack picture, the pawn-king cache, every
// term group in a fixed order, and the blend of the two halves by game phase.
#include "eval/evaluate.h"

#include <cstdint>

#include "board/attacks.h"
#include "board/bitboards.h"
#include "eval/eval_info.h"
#include "eval/weights.h"

bool evaluateDraws(const Board& board) {
    if (board.byType[PAWN] | board.byType[ROOK] | board.byType[QUEEN]) return false;

    const Bitboard white = board.byColour[WHITE], black = board.byColour[BLACK];
    const Bitboard knights = board.byType[KNIGHT], bishops = board.byType[BISHOP];
    const Bitboard kings = board.byType[KING];

    if (!((white | black) & ~kings)) return true;

    // A lone king against one minor piece, or against two knights (no forced mate).
    auto cannotWin = [&](Bitboard side) {
        // True for at most one minor piece, or for exactly two knights without a bishop. Bishop
        // and knight, or two bishops, give false. It is asked only when the other king is bare, so
        // a knight each is not called drawn.
        const Bitboard minors = side & (knights | bishops);
        return !several(minors) || (popcount(side & knights) == 2 && !(side & bishops));
    };
    if (!(white & ~kings)) return cannotWin(black);
    if (!(black & ~kings)) return cannotWin(white);
    return false;
}

// Sets the starting state that the term steps read and add to, so it must run before them. Both
// kings must be on the board, since their squares are used as shift counts and table arguments.
void initializeEvalInfo(EvalInfo& ei, const Board& board) {
    const Bitboard occ = occupied(board);
    const Bitboard whitePawns = piecesOf(board, WHITE, PAWN);
    const Bitboard blackPawns = piecesOf(board, BLACK, PAWN);

    ei.pawnAttacks[WHITE] = pawnSetAttacks(WHITE, whitePawns);
    ei.pawnAttacks[BLACK] = pawnSetAttacks(BLACK, blackPawns);
    // Moving black's pawns one rank their own way marks the squares they face. A black pawn on e5
    // marks e4, so a white pawn there is blocked.
    ei.blockedPawns[WHITE] = whitePawns & forwardOneRank(BLACK, blackPawns);
    ei.blockedPawns[BLACK] = blackPawns & forwardOneRank(WHITE, whitePawns);

    for (int colour = WHITE; colour <= BLACK; colour++) {
        const Bitboard own = board.byColour[colour];
        const Bitboard pawns = own & board.byType[PAWN];
        const int kingSq = getlsb(own & board.byType[KING]);
        const Bitboard kingAtt = kingAttacks(kingSq);

        ei.kingSquare[colour] = kingSq;
        // The king's square, its neighbours, and those neighbours moved one rank forward. A white
        // king on g1 gets f1 to h1, f2 to h2 and f3 to h3, nine squares; one on e4 gets twelve.
        ei.kingAreas[colour] = (1ull << kingSq) | kingAtt | forwardOneRank(colour, kingAtt);

        // Stuck pawns, the own king and squares the enemy pawns hold are no use to a piece.
        const Bitboard stuckPawns = pawns & forwardOneRank(!colour, occ);
        // Stuck here means any piece stands directly in front, a wider test than blockedPawns,
        // which looks only at enemy pawns.
        ei.mobilityAreas[colour] = ~(stuckPawns | (1ull << kingSq) | ei.pawnAttacks[!colour]);

        const Bitboard queens = own & board.byType[QUEEN];
        // The pieces taken out are all part of occ, so the exclusive or simply clears them.
        ei.occupiedMinusBishops[colour] = occ ^ ((own & board.byType[BISHOP]) | queens);
        ei.occupiedMinusRooks[colour] = occ ^ ((own & board.byType[ROOK]) | queens);

        for (int type = PAWN; type <= KING; type++) ei.attackedBy[colour][type] = 0;
        ei.attackedBy[colour][PAWN] = ei.pawnAttacks[colour];
        ei.attackedBy[colour][KING] = kingAtt;
        ei.attacked[colour] = kingAtt | ei.pawnAttacks[colour];
        // Starts with the squares that both the king and a pawn attack.
        ei.attackedBy2[colour] = kingAtt & ei.pawnAttacks[colour];
        ei.kingAttackersCount[colour] = 0;
        ei.kingAttackersWeight[colour] = 0;
    }

    // Needs both king areas, so after the loop.
    ei.kingAttacksCount[WHITE] = popcount(ei.pawnAttacks[WHITE] & ei.kingAreas[BLACK]);
    // Counts squares, not attackers: a square in the king area hit by two pawns adds one.
    ei.kingAttacksCount[BLACK] = popcount(ei.pawnAttacks[BLACK] & ei.kingAreas[WHITE]);

    ei.passedPawns = 0;
    ei.pkentry = nullptr;
    ei.pkeval[WHITE] = ei.pkeval[BLACK] = 0;
}

int evaluatePhase(const Board& board) {
    const int phase = 24 - 4 * popcount(board.byType[QUEEN]) - 2 * popcount(board.byType[ROOK]) -
                      popcount(board.byType[KNIGHT] | board.byType[BISHOP]);
    // Adding 12, half the divisor, rounds non-negative phases to the nearest. With two rooks gone
    // from the full set, phase is 4 and the result (1024 + 12) / 24 = 43.
    return (phase * 256 + 12) / 24;
}

int evaluateScaleFactor(const Board& board) {
    const Bitboard white = board.byColour[WHITE], black = board.byColour[BLACK];
    const Bitboard bishops = board.byType[BISHOP];
    const Bitboard knights = board.byType[KNIGHT], rooks = board.byType[ROOK], queens = board.byType[QUEEN];

    // Of two bishops, exactly one on a light square means the other stands on a dark one.
    if (!onlyOne(white & bishops) || !onlyOne(black & bishops) || !onlyOne(bishops & LightSquares)) return 128;

    // Opposite-coloured bishops: the more other material, the less the drawish bishops matter.
    if (!(knights | rooks | queens)) return 64;

    if (!(rooks | queens)) {
        const int whiteKnights = popcount(white & knights), blackKnights = popcount(black & knights);
        if (whiteKnights == 1 && blackKnights == 1) return 106;
        if (whiteKnights >= 2 && blackKnights >= 2) return 118;
        return 120;
    }

    // At least one rook or queen is present here. A queen or knight settles it; what remains is
    // bishops and rooks alone.
    if (queens | knights) return 120;

    const int whiteRooks = popcount(white & rooks), blackRooks = popcount(black & rooks);
    if (whiteRooks == 1 && blackRooks == 1) return 96;
    if (whiteRooks >= 2 && blackRooks >= 2) return 108;
    return 120;
}

int blendScore(int score, int phase, int scale) {
    // 64-bit products: with many promoted pieces the phase is far below 0 and the endgame
    // product could leave the 32-bit range. Divisions truncate toward zero, as the weights expect.
    const int64_t mg = ScoreMG(score), eg = ScoreEG(score);
    // At phase 0 only the middlegame half counts, at 256 only the endgame half. For halves 40 and
    // 80, phase 128 and scale 64, this is (5120 + 5120) / 256 = 40; a scale of 128 would give 60.
    return static_cast<int>((mg * (256 - phase) + eg * phase * scale / 128) / 256);
}

// Sums white-positive packed terms, blends them once, and turns the result to the side to move's
// view only at the end.
int evaluateBoard(const Board& board, PawnKingTable& pawnKingTable) {
    // The mask picks a slot from the key's low bits, which needs EVAL_CACHE_SIZE to be a power of
    // two. Different keys can share a slot, so the probe is given the whole key.
    EvalCacheEntry& cached = pawnKingTable.evals[board.key & (EVAL_CACHE_SIZE - 1)];
    if (int known; probeEvalCache(cached, board.key, known)) return known;
    prefetchPawnKingEntry(pawnKingTable, board.pawnKingKey);
    // Returns before either store below, so a drawn position is recognised anew each time.
    if (evaluateDraws(board)) return 0;

    EvalInfo ei;
    initializeEvalInfo(ei, board);

    ei.pkentry = getPawnKingEntry(pawnKingTable, board.pawnKingKey);
    // The stored eval is already white minus black, shelter included, so it goes in white's slot
    // with 0 in black's. The passed pawns must be restored too, as evaluatePawns is skipped.
    if (ei.pkentry) {
        ei.passedPawns = ei.pkentry->passed;
        ei.pkeval[WHITE] = ei.pkentry->eval;
        ei.pkeval[BLACK] = 0;
    } else {
        ei.pkeval[WHITE] = evaluatePawns(ei, board, WHITE);
        ei.pkeval[BLACK] = evaluatePawns(ei, board, BLACK);
    }

    // Must precede evaluateKings, which reads the attack sets and attacker counts of the enemy
    // pieces.
    int score = evaluatePieces(ei, board);
    score += evaluateKings(ei, board, WHITE);
    score -= evaluateKings(ei, board, BLACK);
    score += evaluatePassedPawns(ei, board, WHITE);
    score -= evaluatePassedPawns(ei, board, BLACK);
    score += evaluateThreats(ei, board, WHITE);
    score -= evaluateThreats(ei, board, BLACK);
    // pkeval joins the sum only after both king steps, because on a miss they add the shelter
    // there and not to their return value.
    score += board.psqtScore + ei.pkeval[WHITE] - ei.pkeval[BLACK] + Tempo[board.sideToMove];

    const int eval = blendScore(score, evaluatePhase(board), evaluateScaleFactor(board));

    // Stored this late for the same reason: before the king steps the entry would lack the
    // shelter, and later hits would score differently from this miss.
    if (!ei.pkentry)
        storePawnKingEntry(pawnKingTable, board.pawnKingKey, ei.passedPawns, ei.pkeval[WHITE] - ei.pkeval[BLACK]);

    const int relative = board.sideToMove == WHITE ? eval : -eval;
    // Cached in the mover's view, the form in which a hit is returned unchanged.
    storeEvalCache(cached, board.key, relative);
    return relative;
}
