#pragma once
// Hand-tuned evaluation weights. Packed weights are MakeScore(mg, eg); penalties are negative.
#include "board/score.h"
#include "board/types.h"

#define S(mg, eg) MakeScore((mg), (eg))

// Pawn structure

inline constexpr int PawnIsolated = S(-3, -1);
inline constexpr int PawnStacked = S(-10, -34);
inline constexpr int PawnBackwards[2] = {S(7, -2), S(-10, -13)};  // [1]: no enemy pawn on the file

inline constexpr int PawnConnected32[32] = {
    S(0, 0),     S(0, 0),    S(0, 0),    S(0, 0),    S(0, -16), S(7, 1),   S(3, -3),  S(5, 20),
    S(7, 0),     S(21, 0),   S(15, 8),   S(17, 21),  S(6, 0),   S(20, 3),  S(14, 7),  S(16, 17),
    S(6, 11),    S(20, 20),  S(19, 24),  S(37, 24),  S(23, 55), S(24, 65), S(66, 63), S(50, 75),
    S(106, -14), S(199, 17), S(227, 22), S(250, 76), S(0, 0),   S(0, 0),   S(0, 0),   S(0, 0),
};

// King shelter: [pawn file is the king's file][file][ranks from the king to its nearest own pawn,
// 7 when the file has none at or in front of the king]

inline constexpr int KingShelter[2][8][8] = {
    {
        {S(-17, 15), S(6, -11), S(16, 1), S(23, 2), S(8, 7), S(31, 4), S(-1, -33), S(-31, 2)},
        {S(4, 6), S(16, -8), S(12, -10), S(-2, -13), S(-27, 0), S(-66, 79), S(101, 94), S(-30, 1)},
        {S(13, 13), S(8, -2), S(-20, 0), S(-7, -2), S(-22, -3), S(14, -9), S(4, 65), S(-16, 2)},
        {S(9, 31), S(14, 0), S(-4, -8), S(20, -16), S(16, -36), S(-23, -33), S(-148, 41), S(-1, 0)},
        {S(-19, 20), S(-2, 3), S(-31, 2), S(-11, 5), S(-25, -17), S(-41, -19), S(39, -8), S(-14, 0)},
        {S(22, 3), S(17, -4), S(-21, 0), S(-3, -21), S(7, -32), S(17, -49), S(50, -34), S(-12, 0)},
        {S(19, 3), S(2, -10), S(-30, -8), S(-17, -14), S(-24, -21), S(-43, 9), S(7, 47), S(-26, 8)},
        {S(-19, -3), S(-1, -9), S(4, 0), S(3, 3), S(-11, 14), S(4, 33), S(-201, 79), S(-18, 15)},
    },
    {
        {S(0, 0), S(5, -16), S(6, -14), S(-46, 19), S(0, -10), S(9, 51), S(-171, -15), S(-51, 11)},
        {S(0, 0), S(17, -7), S(8, -7), S(-5, -8), S(11, -33), S(52, 103), S(-188, -11), S(-45, 4)},
        {S(0, 0), S(24, 0), S(0, -7), S(20, -27), S(14, -8), S(-114, 45), S(-90, -84), S(-22, -1)},
        {S(0, 0), S(-6, 9), S(-11, 13), S(-14, 3), S(-24, 0), S(-117, 10), S(5, -50), S(-28, 1)},
        {S(0, 0), S(4, 5), S(8, -7), S(25, -4), S(10, -23), S(-45, 8), S(-109, -73), S(-4, -3)},
        {S(0, 0), S(10, 1), S(-17, -1), S(-12, -14), S(30, -38), S(-45, 5), S(59, 47), S(-30, 1)},
        {S(0, 0), S(12, -1), S(-3, 0), S(-20, -5), S(-20, -13), S(23, 12), S(-58, -64), S(-43, 14)},
        {S(0, 0), S(8, -28), S(9, -16), S(-22, 0), S(-27, -3), S(7, -17), S(-240, -74), S(-44, 16)},
    },
};

// Pieces

inline constexpr int KnightMobility[9] = {
    S(-91, -86), S(-36, -94), S(-19, -43), S(-5, -15), S(3, -16), S(8, 0), S(18, -3), S(33, -5), S(50, -44),
};

inline constexpr int BishopMobility[14] = {
    S(-59, -128), S(-48, -67), S(-18, -46), S(-5, -21), S(5, -9),   S(17, 0),  S(22, 7),
    S(27, 4),     S(28, 9),    S(34, 3),    S(36, 4),   S(46, -15), S(46, -4), S(40, -35),
};

inline constexpr int RookMobility[15] = {
    S(-147, -107), S(-72, -120), S(-16, -68), S(-9, -26), S(-8, -3), S(-7, 14), S(-8, 25), S(-3, 32),
    S(1, 35),      S(5, 36),     S(9, 42),    S(17, 48),  S(19, 50), S(25, 46), S(20, 47),
};

inline constexpr int QueenMobility[28] = {
    S(-61, -263), S(-217, -390), S(-48, -205), S(-36, -190), S(-12, -132), S(-26, -69), S(-14, -91),
    S(-19, -76),  S(-12, -61),   S(-10, -52),  S(-6, -29),   S(-5, -27),   S(-7, -16),  S(0, -9),
    S(0, -4),     S(-3, 3),      S(5, 16),     S(0, 14),     S(12, 22),    S(-1, 19),   S(0, 19),
    S(20, 23),    S(5, -1),      S(32, 5),     S(35, 13),    S(58, -6),    S(-51, -19), S(0, -2),
};

inline constexpr int KnightOutpost[2] = {S(24, 0), S(36, 0)};  // [1]: defended by an own pawn
inline constexpr int BishopOutpost[2] = {S(26, 0), S(40, 0)};
inline constexpr int BishopPair = S(38, 69);
inline constexpr int BishopRammedPawns = S(-11, -8);
inline constexpr int RookFile[2] = {S(14, 0), S(38, -8)};  // [0] half-open, [1] open
inline constexpr int RookOnSeventh = S(0, 25);

// Plain weight of each attacker of the enemy king area, by piece type.
inline constexpr int KSAttackWeight[6] = {0, 16, 6, 10, 8, 0};

// King safety

inline constexpr int KingDefenders[12] = {
    S(-32, -3), S(-15, 7), S(0, 1),  S(9, -1), S(23, -6), S(34, 3),
    S(32, 12),  S(24, 0),  S(12, 6), S(12, 6), S(12, 6),  S(12, 6),
};

// King danger is summed in single precision from these plain numbers.
inline constexpr float KSAttackValue = 44.0f;
inline constexpr int KSWeakSquares = 38;
inline constexpr int KSFriendlyPawns = -22;
inline constexpr float KSNoEnemyQueens = -256.0f;
inline constexpr float KSSafeQueenCheck = 95.0f;
inline constexpr float KSSafeRookCheck = 94.0f;
inline constexpr float KSSafeBishopCheck = 51.0f;
inline constexpr float KSSafeKnightCheck = 123.0f;
inline constexpr float KSAdjustment = -38.0f;

// Passed pawns: [front square empty][front square not attacked by the enemy][relative rank]

// Not inline: only passed_pawns.cpp reads it, and mingw's link-time optimiser warns of the
// discarded shared section an inline table leaves behind.
constexpr int PassedPawn[2][2][8] = {
    {
        {S(0, 0), S(-31, -27), S(-25, 7), S(-16, -3), S(20, 0), S(59, -4), S(147, 33), S(0, 0)},
        {S(0, 0), S(-1, 2), S(-19, 24), S(-12, 37), S(6, 46), S(66, 63), S(191, 133), S(0, 0)},
    },
    {
        {S(0, 0), S(-7, 15), S(-13, 9), S(-6, 28), S(29, 34), S(78, 66), S(234, 152), S(0, 0)},
        {S(0, 0), S(-9, 9), S(-12, 18), S(-18, 54), S(-5, 113), S(41, 213), S(126, 378), S(0, 0)},
    },
};

// Threats

inline constexpr int ThreatWeakPawn = S(-17, -27);
inline constexpr int ThreatMinorAttackedByPawn = S(-73, -54);
inline constexpr int ThreatMinorAttackedByMajor = S(-43, -41);
inline constexpr int ThreatRookAttackedByLesser = S(-40, -20);
inline constexpr int ThreatQueenAttackedByOne = S(-84, 3);
inline constexpr int ThreatOverloadedPieces = S(-7, -23);
inline constexpr int ThreatByPawnPush = S(12, 15);

// Side to move

inline constexpr int Tempo[2] = {S(25, 12), S(-25, -12)};

#undef S
