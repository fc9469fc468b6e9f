// Single term groups on small positions, where a whole-evaluation figure would not say which
// term is at fault. Expected values are sums of the named weights, worked out by hand.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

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
        {"4k3/8/8/4N3/5p2/8/8/4K3 w - - 0 1", halves(KnightOutpost[0] + KnightMobility[8]),
         "outpost, enemy pawn behind"},
        {"4k3/8/3p4/4N3/3P1p2/8/8/4K3 w - - 0 1", halves(KnightMobility[8]), "d6 pawn can chase it: no outpost"},
        {"4k3/8/8/8/3N4/8/8/4K3 w - - 0 1", halves(KnightOutpost[0] + KnightMobility[8]),
         "fourth rank is an outpost rank"},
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
        {"4k3/8/8/3ppp2/2PPPP2/8/8/2B1K3 w - - 0 1", halves(BishopMobility[4] + 2 * BishopRammedPawns),
         "two rammed on dark"},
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
        {"4k3/R7/8/8/8/8/8/7K w - - 0 1", halves(RookMobility[14] + RookFile[1] + RookOnSeventh),
         "seventh, king on eighth"},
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
    EXPECT_TRUE(testBit(queen, 39));  // h5
    EXPECT_TRUE(testBit(queen, 59));  // d8
    EXPECT_TRUE(testBit(queen, 2));   // c1
    EXPECT_FALSE(testBit(queen, 1));  // b1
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
        {"4k3/8/8/3p4/8/4P3/8/4K3 w - - 0 1", halves(PawnIsolated + PawnBackwards[1]),
         "backward, no enemy pawn on the file"},
        {"4k3/8/4p3/3p4/8/4P3/8/4K3 w - - 0 1", halves(PawnIsolated + PawnBackwards[0]),
         "backward, enemy pawn on the file"},
        // e3 is backward (no connected bonus though f3 stands beside it); f3 is connected.
        {"4k3/8/8/3p4/8/4PP2/8/4K3 w - - 0 1",
         halves(PawnBackwards[1] + PawnConnected32[relativeSquare32(WHITE, sq("f3"))]), "backward beside a pawn"},
        {"4k3/8/8/8/8/3P4/4P3/4K3 w - - 0 1", halves(PawnConnected32[relativeSquare32(WHITE, sq("d3"))]),
         "d3 defended by e2"},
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

// The shelter of a king on kingFile: each (file, ranks to its nearest own pawn, 7 for none) adds
// its weight, that of the king's own file from the other half of the table.
Halves shelterOf(int kingFile, std::initializer_list<std::pair<int, int>> files) {
    int score = 0;
    for (const auto& [file, distance] : files) score += KingShelter[file == kingFile][file][distance];
    return halves(score);
}

// Term of colour on fen equals the same term of the other colour on the colour-flipped board:
// a term that reads a square or a direction of the wrong side differs there.
template <typename Term> void expectMirrored(Term term, const char* fen, int colour, Halves value) {
    EXPECT_EQ(term(boardOf(flippedFEN(fen)), !colour), value) << "mirrored: " << fen;
}

TEST(KingShelter, NearestPawnAtOrInFrontOfTheKing) {
    const struct {
        const char* fen;
        int colour;
        Halves expected;
    } cases[] = {
        {"4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1", WHITE, shelterOf(6, {{5, 1}, {6, 1}, {7, 1}})},
        {"4k3/8/8/8/8/8/8/6K1 w - - 0 1", WHITE, shelterOf(6, {{5, 7}, {6, 7}, {7, 7}})},
        {"6k1/5p2/6p1/7p/8/8/8/4K3 w - - 0 1", BLACK, shelterOf(6, {{5, 1}, {6, 2}, {7, 3}})},
        // Of two pawns on a file the nearer one counts.
        {"6k1/5pp1/6p1/8/8/8/8/4K3 w - - 0 1", BLACK, shelterOf(6, {{5, 1}, {6, 1}, {7, 7}})},
        // The g2 pawn is behind the king on g3 and does not shelter it.
        {"4k3/8/8/8/5P2/6K1/6P1/8 w - - 0 1", WHITE, shelterOf(6, {{5, 1}, {6, 7}, {7, 7}})},
        // A king on the edge has one neighbouring file.
        {"4k3/8/8/8/8/8/8/K7 w - - 0 1", WHITE, shelterOf(0, {{0, 7}, {1, 7}})},
    };
    auto shelter = [](const Board& board, int colour) {
        EvalInfo ei;
        initializeEvalInfo(ei, board);
        return halves(evaluateKingShelter(ei, board, colour));
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shelter(boardOf(c.fen), c.colour), c.expected) << c.fen;
        expectMirrored(shelter, c.fen, c.colour, c.expected);
    }
    // An open file in front of the king is worse than one its pawn still closes.
    EXPECT_LT(shelter(boardOf("4k3/8/8/8/8/8/5P1P/6K1 w - - 0 1"), WHITE).mg,
              shelter(boardOf("4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1"), WHITE).mg);
}

// The danger cost the king term takes from a danger summed of the named weights.
Halves dangerCost(float danger) {
    const int d = static_cast<int>(danger);
    return d > 0 ? halves(MakeScore(d * d / 720, d / 20)) : Halves{0, 0};
}

Halves operator-(Halves a, Halves b) { return {a.mg - b.mg, a.eg - b.eg}; }

TEST(KingSafety, DefendersAndDangerThresholds) {
    const TermCase cases[] = {
        {"4k3/8/8/8/3PPP2/3PPP2/3PKP2/3NBN2 w - - 0 1", halves(KingDefenders[11]), "eleven defenders"},
        {"q6k/1p6/8/8/8/8/8/6K1 w - - 0 1", halves(KingDefenders[0]), "one queen, no attacker: no danger"},
        // Two queens: danger counts without any attacker; their only threat is a safe queen
        // check on g8 or a1.
        {"q6k/qp6/1p6/8/8/8/8/6K1 w - - 0 1", halves(KingDefenders[0]) - dangerCost(KSSafeQueenCheck + KSAdjustment),
         "two queens"},
        {"7k/8/8/8/4n3/8/5PPP/6K1 w - - 0 1", halves(KingDefenders[3]), "one knight, no queen: no danger"},
        // One queen and the knight: the knight's two attacks on the nine squares of the area,
        // f2 weak, g2 and h2 sheltering, the queen check on a1, one knight attacking.
        {"q6k/8/8/8/4n3/8/5PPP/6K1 w - - 0 1",
         halves(KingDefenders[3]) -
             dangerCost(static_cast<float>(2 * 9.0 / 9) * KSAttackValue + KSWeakSquares + 2 * KSFriendlyPawns +
                        KSSafeQueenCheck + KSAdjustment + KSAttackWeight[KNIGHT]),
         "queen and knight"},
    };
    auto kings = [](const Board& board, int colour) {
        EvalInfo ei = infoAfterPieces(board);
        return halves(evaluateKings(ei, board, colour));
    };
    for (const TermCase& c : cases) {
        EXPECT_EQ(kings(boardOf(c.fen), WHITE), c.expected) << c.why << ": " << c.fen;
        expectMirrored(kings, c.fen, WHITE, c.expected);
    }
}

TEST(KingSafety, ShelterGoesIntoThePawnKingScoreOnlyOnAMiss) {
    const Board board = boardOf("4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1");
    EvalInfo ei = infoAfterPieces(board);
    const int shelter = evaluateKingShelter(ei, board, WHITE);
    ASSERT_NE(shelter, 0);
    const int pawns = ei.pkeval[WHITE];
    evaluateKings(ei, board, WHITE);
    EXPECT_EQ(ei.pkeval[WHITE] - pawns, shelter);

    PawnKingEntry entry{};
    EvalInfo hit = infoAfterPieces(board);
    hit.pkentry = &entry;
    const int before = hit.pkeval[WHITE];
    evaluateKings(hit, board, WHITE);
    EXPECT_EQ(hit.pkeval[WHITE], before);
}

TEST(PassedPawnTerms, AdvanceAndSafety) {
    // PassedPawn[front square empty][front square safe][relative rank]
    const struct {
        const char* fen;
        int colour;
        Halves expected;
    } cases[] = {
        {"8/P7/8/8/8/8/8/K6k w - - 0 1", WHITE, halves(PassedPawn[1][1][6])},   // free and safe
        {"rk6/P7/8/8/8/8/8/K7 b - - 0 1", WHITE, halves(PassedPawn[0][0][6])},  // blocked and attacked
        {"N7/P7/8/8/8/8/8/K6k w - - 0 1", WHITE, halves(PassedPawn[0][1][6])},  // blocked by its own knight
        {"1k6/P7/8/8/8/8/8/K7 b - - 0 1", WHITE, halves(PassedPawn[1][0][6])},  // free, attacked by the king
        {"k7/8/8/8/8/8/p7/7K w - - 0 1", BLACK, halves(PassedPawn[1][1][6])},   // black's seventh is rank 2
        {"k7/8/8/8/p7/8/8/7K w - - 0 1", BLACK, halves(PassedPawn[1][1][4])},   // black's fifth is rank 4
    };
    auto passed = [](const Board& board, int colour) {
        const EvalInfo ei = infoAfterPieces(board);
        return halves(evaluatePassedPawns(ei, board, colour));
    };
    for (const auto& c : cases) {
        EXPECT_EQ(passed(boardOf(c.fen), c.colour), c.expected) << c.fen;
        expectMirrored(passed, c.fen, c.colour, c.expected);
    }
    // Free and safe, a passed pawn is worth more in the endgame the further it has come.
    const char* const ranks[] = {"7k/8/8/8/P7/8/8/K7 w - - 0 1", "7k/8/8/P7/8/8/8/K7 w - - 0 1",
                                 "7k/8/P7/8/8/8/8/K7 w - - 0 1", "7k/P7/8/8/8/8/8/K7 w - - 0 1"};
    for (int i = 1; i < 4; i++)
        EXPECT_GT(passed(boardOf(ranks[i]), WHITE).eg, passed(boardOf(ranks[i - 1]), WHITE).eg) << ranks[i];
}

TEST(ThreatTerms, AttackedPiecesAndPawnPushes) {
    const TermCase cases[] = {
        {"1k1r4/b7/8/8/3Q4/8/8/3R3K w - - 0 1", halves(ThreatQueenAttackedByOne), "queen attacked twice, defended"},
        {"1k6/b7/8/8/3Q4/8/8/7K w - - 0 1", halves(ThreatQueenAttackedByOne), "queen attacked once"},
        {"7k/8/8/3p4/4N3/8/8/K7 w - - 0 1", halves(ThreatMinorAttackedByPawn), "knight attacked by a pawn"},
        {"7k/8/8/8/3r4/8/3B4/K7 w - - 0 1", halves(ThreatMinorAttackedByMajor), "bishop attacked by a rook"},
        // Defended once by the king, attacked once: overloaded, and no longer weak.
        {"7k/8/8/8/3r4/8/3B4/2K5 w - - 0 1", halves(ThreatOverloadedPieces), "bishop defended by the king"},
        {"7k/8/8/8/3r4/8/3B4/2KR4 w - - 0 1", halves(0), "bishop defended twice"},
        {"7k/8/8/8/2n5/8/3R4/K7 w - - 0 1", halves(ThreatRookAttackedByLesser), "rook attacked by a knight"},
        {"7k/8/8/2n1n3/8/3P4/2K5/3R4 w - - 0 1", halves(2 * ThreatByPawnPush), "d3-d4 forks two knights"},
        {"7k/8/8/2n1n3/1P6/3P4/2K5/3R4 w - - 0 1", halves(ThreatByPawnPush), "c5 already attacked by b4"},
        {"7k/8/8/2n1n3/8/8/2KP4/8 w - - 0 1", halves(0), "only a double push would fork"},
        // d3 attacked twice and defended once by the king: a weak pawn.
        {"7k/8/8/2n1n3/8/3P4/2K5/8 w - - 0 1", halves(2 * ThreatByPawnPush + ThreatWeakPawn), "weak pawn"},
    };
    auto threats = [](const Board& board, int colour) {
        const EvalInfo ei = infoAfterPieces(board);
        return halves(evaluateThreats(ei, board, colour));
    };
    for (const TermCase& c : cases) {
        EXPECT_EQ(threats(boardOf(c.fen), WHITE), c.expected) << c.why << ": " << c.fen;
        expectMirrored(threats, c.fen, WHITE, c.expected);
    }
}

}  // namespace
