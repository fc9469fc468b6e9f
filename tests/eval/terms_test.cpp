// Single term groups on small positions, where a whole-evaluation figure would not say which
// term is at fault. Expected values are sums of the named weights, worked out by hand.
#include <gtest/gtest.h>

#include "board/bitboards.h"
#include "eval/psqt.h"
#include "eval/weights.h"
#include "eval_test_helpers.h"

namespace {

struct TermCase {
    const char* fen;
    Halves expected;
    const char* why;
};

using TermFunction = int (*)(EvalInfo&, const Board&, int);

// Evaluates one piece group for White after a fresh set-up, as the driver would reach it.
void expectWhiteTerm(TermFunction term, const TermCase& c) {
    const Board board = boardOf(c.fen);
    EvalInfo ei;
    initializeEvalInfo(ei, board);
    EXPECT_EQ(halves(term(ei, board, WHITE)), c.expected) << c.why << ": " << c.fen;
}

TEST(KnightTerms, MobilityAreaAndOutposts) {
    const TermCase cases[] = {
        {"7k/8/8/8/8/3N4/8/K7 w - - 0 1", halves(KnightMobility[8]), "all eight squares count"},
        {"7k/8/8/8/2p5/3p4/8/N6K w - - 0 1", halves(KnightMobility[0]), "both squares held by enemy pawns"},
        // b4 pawn free, f2 bishop and e5 enemy knight count; own king e1 and the f4 pawn
        // blocked by f5 do not: 6 squares.
        {"7k/8/8/4np2/1P3P2/3N4/5B2/4K3 w - - 0 1", halves(KnightMobility[6]), "own pieces and enemy pieces"},
        // The same with a rook on c5 that the b6 pawn guards: 5 squares.
        {"7k/8/1p6/2r1np2/1P3P2/3N4/5B2/4K3 w - - 0 1", halves(KnightMobility[5]), "enemy piece guarded by a pawn"},
        {"4k3/8/8/4N3/3P1p2/8/8/4K3 w - - 0 1", halves(KnightOutpost[1] + KnightMobility[8]), "pawn-defended outpost"},
        {"4k3/8/8/4N3/5p2/8/8/4K3 w - - 0 1", halves(KnightOutpost[0] + KnightMobility[8]), "outpost, enemy pawn behind"},
        {"4k3/8/3p4/4N3/3P1p2/8/8/4K3 w - - 0 1", halves(KnightMobility[8]), "d6 pawn can chase it: no outpost"},
        {"4k3/8/8/8/3N4/8/8/4K3 w - - 0 1", halves(KnightOutpost[0] + KnightMobility[8]), "fourth rank is an outpost rank"},
        {"4k3/8/8/8/8/3N4/8/4K3 w - - 0 1", halves(KnightMobility[7]), "third rank is not (7 squares, e1 king)"},
    };
    for (const TermCase& c : cases) expectWhiteTerm(evaluateKnights, c);
}

TEST(BishopTerms, XRayPairRammedPawnsOutpost) {
    const TermCase cases[] = {
        // Sees through its own queen on d4 to h8: 9 squares instead of 5.
        {"k7/8/8/8/3Q4/8/1B6/7K w - - 0 1", halves(BishopMobility[9]), "x-ray through own queen"},
        {"4k3/8/8/8/8/8/8/B3K2B w - - 0 1", halves(2 * BishopMobility[7] + BishopPair), "light and dark: pair"},
        {"4k2B/8/8/8/8/8/8/B3K3 w - - 0 1", halves(2 * BishopMobility[7]), "both dark: no pair"},
        // Dark c1 bishop; d4 and f4 are rammed on dark squares, e4 on a light one. It reaches
        // b2, a3, d2, e3 and the stuck f4 pawn, which is no mobility square: 4.
        {"4k3/8/8/3ppp2/2PPPP2/8/8/2B1K3 w - - 0 1", halves(BishopMobility[4] + 2 * BishopRammedPawns), "two rammed on dark"},
        // e5, defended by d4: 10 squares (d4 pawn counts, d5 is empty).
        {"4k3/8/8/4B3/3P4/8/8/4K3 w - - 0 1", halves(BishopOutpost[1] + BishopMobility[10]), "pawn-defended outpost"},
    };
    for (const TermCase& c : cases) expectWhiteTerm(evaluateBishops, c);
}

TEST(RookTerms, FilesAndSeventhRank) {
    const TermCase cases[] = {
        {"k7/8/8/8/8/8/3P4/3R3K w - - 0 1", halves(RookMobility[7]), "own pawn on the file: no bonus"},
        {"k7/8/8/3p4/8/8/8/3R3K w - - 0 1", halves(RookMobility[10] + RookFile[0]), "half-open file, 10 squares"},
        {"k7/8/8/8/8/8/8/3R3K w - - 0 1", halves(RookMobility[13] + RookFile[1]), "open file, 13 squares"},
        // Doubled rooks see through each other: 13 squares (h1 king) and 14.
        {"7k/8/8/8/8/8/R7/R6K w - - 0 1", halves(RookMobility[13] + RookMobility[14] + 2 * RookFile[1]), "doubled"},
        {"4k3/R7/8/8/8/8/8/7K w - - 0 1", halves(RookMobility[14] + RookFile[1] + RookOnSeventh), "seventh, king on eighth"},
        {"8/R7/4k3/8/8/8/8/7K w - - 0 1", halves(RookMobility[14] + RookFile[1]), "seventh, king on sixth"},
    };
    for (const TermCase& c : cases) expectWhiteTerm(evaluateRooks, c);
}

TEST(QueenTerms, SeesThroughBishopsDiagonallyAndRooksStraight) {
    // Queen d1: through the e2 bishop to h5 and through the d3 rook to d8, but not through
    // the c1 bishop along the first rank: 19 squares, 18 without the own king on h1.
    const Board board = boardOf("7k/8/8/8/8/3R4/4B3/2BQ3K w - - 0 1");
    EvalInfo ei;
    initializeEvalInfo(ei, board);
    EXPECT_EQ(halves(evaluateQueens(ei, board, WHITE)), halves(QueenMobility[18]));
    const Bitboard queen = ei.attackedBy[WHITE][QUEEN];
    EXPECT_TRUE(testBit(queen, 39));   // h5
    EXPECT_TRUE(testBit(queen, 59));   // d8
    EXPECT_TRUE(testBit(queen, 2));    // c1
    EXPECT_FALSE(testBit(queen, 1));   // b1
}

TEST(PieceTerms, AttackBookkeeping) {
    // Black's king area is f6-h8. The g5 pawn hits f6 and h6 (one attacker for both squares),
    // the e4 knight f6, the h1 rook h6, h7 and h8.
    const Board board = boardOf("6k1/8/8/6P1/4N3/8/8/K6R w - - 0 1");
    const EvalInfo ei = infoAfterPieces(board);
    EXPECT_EQ(ei.kingAreas[BLACK], 0xE0E0E0ull << 40);
    EXPECT_EQ(ei.kingAttacksCount[WHITE], 2 + 1 + 3);
    EXPECT_EQ(ei.kingAttackersCount[WHITE], 2);
    EXPECT_EQ(ei.kingAttackersWeight[WHITE], KSAttackWeight[KNIGHT] + KSAttackWeight[ROOK]);
    // f6 pawn and knight, h6 pawn and rook, b1 king and rook.
    EXPECT_EQ(ei.attackedBy2[WHITE], (1ull << 45) | (1ull << 47) | (1ull << 1));
    EXPECT_EQ(ei.attacked[WHITE], ei.attackedBy[WHITE][PAWN] | ei.attackedBy[WHITE][KNIGHT] |
                                      ei.attackedBy[WHITE][ROOK] | ei.attackedBy[WHITE][KING]);
    EXPECT_EQ(ei.kingAttackersCount[BLACK], 0);
}

TEST(PawnTerms, StructureCases) {
    const TermCase cases[] = {
        {"4k3/8/8/8/P7/P7/P7/4K3 w - - 0 1", halves(3 * PawnIsolated + 2 * PawnStacked), "tripled and isolated"},
        {"4k3/8/8/3p4/8/4P3/8/4K3 w - - 0 1", halves(PawnIsolated + PawnBackwards[1]), "backward, no enemy pawn on the file"},
        {"4k3/8/4p3/3p4/8/4P3/8/4K3 w - - 0 1", halves(PawnIsolated + PawnBackwards[0]), "backward, enemy pawn on the file"},
        // e3 is backward (no connected bonus though f3 stands beside it); f3 is connected.
        {"4k3/8/8/3p4/8/4PP2/8/4K3 w - - 0 1", halves(PawnBackwards[1] + PawnConnected32[relativeSquare32(WHITE, sq("f3"))]), "backward beside a pawn"},
        {"4k3/8/8/8/8/3P4/4P3/4K3 w - - 0 1", halves(PawnConnected32[relativeSquare32(WHITE, sq("d3"))]), "d3 defended by e2"},
    };
    for (const TermCase& c : cases) {
        const Board board = boardOf(c.fen);
        EvalInfo ei;
        initializeEvalInfo(ei, board);
        EXPECT_EQ(halves(evaluatePawns(ei, board, WHITE)), c.expected) << c.why << ": " << c.fen;
    }
}

TEST(PawnTerms, PassedPawnsFound) {
    const Board board = boardOf("4k3/8/1p6/8/P2P3P/8/6P1/4K3 w - - 0 1");
    EvalInfo ei;
    initializeEvalInfo(ei, board);
    evaluatePawns(ei, board, WHITE);
    evaluatePawns(ei, board, BLACK);
    // d4, h4 and g2 have no black pawn ahead on their own or adjacent files; a4 has b6, and
    // b6 in turn has a4 ahead of it.
    EXPECT_EQ(ei.passedPawns, (1ull << 27) | (1ull << 31) | (1ull << 14));
}

TEST(KingShelter, NearestPawnAtOrInFrontOfTheKing) {
    const struct {
        const char* fen;
        int colour;
        Halves expected;
    } cases[] = {
        {"4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1", WHITE, {17 + 12 - 1, -4 - 1 - 9}},
        {"4k3/8/8/8/8/8/8/6K1 w - - 0 1", WHITE, {-12 - 43 - 18, 0 + 14 + 15}},
        {"6k1/5p2/6p1/7p/8/8/8/4K3 w - - 0 1", BLACK, {17 - 3 + 3, -4 + 0 + 3}},
        // The g2 pawn is behind the king on g3 and does not shelter it.
        {"4k3/8/8/8/5P2/6K1/6P1/8 w - - 0 1", WHITE, {17 - 43 - 18, -4 + 14 + 15}},
        {"4k3/8/8/8/8/8/8/K7 w - - 0 1", WHITE, {-51 - 30, 11 + 1}},
    };
    for (const auto& c : cases) {
        const Board board = boardOf(c.fen);
        EvalInfo ei;
        initializeEvalInfo(ei, board);
        EXPECT_EQ(halves(evaluateKingShelter(ei, board, c.colour)), c.expected) << c.fen;
    }
}

TEST(KingSafety, DefendersAndDangerThresholds) {
    const TermCase cases[] = {
        {"4k3/8/8/8/3PPP2/3PPP2/3PKP2/3NBN2 w - - 0 1", {12, 6}, "eleven defenders"},
        {"q6k/1p6/8/8/8/8/8/6K1 w - - 0 1", {-32, -3}, "one queen, no attacker: no danger"},
        // Two queens: danger computed without any attacker; a safe queen check on g8 (or a1):
        // 95 - 38 = 57 costs (57 * 57 / 720, 57 / 20) = (4, 2).
        {"q6k/qp6/1p6/8/8/8/8/6K1 w - - 0 1", {-32 - 4, -3 - 2}, "two queens"},
        {"7k/8/8/8/4n3/8/5PPP/6K1 w - - 0 1", {9, -1}, "one knight, no queen: no danger"},
        // One queen and the knight: 2 * 9 / 9 * 44 = 88, weak f2 +38, g2 h2 -44, Qa1 check +95,
        // -38, weight 16 * 1 attacker: 155 costs (33, 7).
        {"q6k/8/8/8/4n3/8/5PPP/6K1 w - - 0 1", {9 - 33, -1 - 7}, "queen and knight"},
    };
    for (const TermCase& c : cases) {
        const Board board = boardOf(c.fen);
        EvalInfo ei = infoAfterPieces(board);
        EXPECT_EQ(halves(evaluateKings(ei, board, WHITE)), c.expected) << c.why << ": " << c.fen;
    }
}

TEST(KingSafety, ShelterGoesIntoThePawnKingScoreOnlyOnAMiss) {
    const Board board = boardOf("4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1");
    EvalInfo ei = infoAfterPieces(board);
    const int pawns = ei.pkeval[WHITE];
    evaluateKings(ei, board, WHITE);
    EXPECT_EQ(ei.pkeval[WHITE] - pawns, MakeScore(28, -14));

    PawnKingEntry entry{};
    EvalInfo hit = infoAfterPieces(board);
    hit.pkentry = &entry;
    const int before = hit.pkeval[WHITE];
    evaluateKings(hit, board, WHITE);
    EXPECT_EQ(hit.pkeval[WHITE], before);
}

TEST(PassedPawnTerms, AdvanceAndSafety) {
    const struct {
        const char* fen;
        int colour;
        Halves expected;
    } cases[] = {
        {"8/P7/8/8/8/8/8/K6k w - - 0 1", WHITE, {126, 378}},   // free and safe
        {"rk6/P7/8/8/8/8/8/K7 b - - 0 1", WHITE, {147, 33}},   // blocked and attacked
        {"1k6/P7/8/8/8/8/8/K7 b - - 0 1", WHITE, {234, 152}},  // free, attacked by the king
        {"k7/8/8/8/8/8/p7/7K w - - 0 1", BLACK, {126, 378}},   // black's seventh is rank 2
    };
    for (const auto& c : cases) {
        const Board board = boardOf(c.fen);
        const EvalInfo ei = infoAfterPieces(board);
        EXPECT_EQ(halves(evaluatePassedPawns(ei, board, c.colour)), c.expected) << c.fen;
    }
}

TEST(ThreatTerms, QueenAndPawnPushCases) {
    const TermCase cases[] = {
        {"1k1r4/b7/8/8/3Q4/8/8/3R3K w - - 0 1", {-84, 3}, "queen attacked twice, defended"},
        {"1k6/b7/8/8/3Q4/8/8/7K w - - 0 1", {-84, 3}, "queen attacked once"},
        {"7k/8/8/2n1n3/8/3P4/2K5/3R4 w - - 0 1", {24, 30}, "d3-d4 forks two knights"},
        {"7k/8/8/2n1n3/1P6/3P4/2K5/3R4 w - - 0 1", {12, 15}, "c5 already attacked by b4"},
        {"7k/8/8/2n1n3/8/8/2KP4/8 w - - 0 1", {0, 0}, "only a double push would fork"},
        // d3 attacked twice and defended once by the king: a weak pawn.
        {"7k/8/8/2n1n3/8/3P4/2K5/8 w - - 0 1", {24 - 17, 30 - 27}, "weak pawn"},
    };
    for (const TermCase& c : cases) {
        const Board board = boardOf(c.fen);
        const EvalInfo ei = infoAfterPieces(board);
        EXPECT_EQ(halves(evaluateThreats(ei, board, WHITE)), c.expected) << c.why << ": " << c.fen;
    }
}

}  // namespace
