/*
 * Packs two scores into one int, so one addition or subtraction updates both; each half must stay
 * within int16_t range.
 */
#pragma once
// Packed midgame/endgame scores and the material values.
#include <cstdint>

constexpr int MakeScore(int mg, int eg) {
    return static_cast<int>(static_cast<uint32_t>(mg) + (static_cast<uint32_t>(eg) << 16));
}
constexpr int ScoreMG(int s) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(s))); }
// A negative midgame half borrows one from the upper half; adding 32768 carries it back.
// MakeScore(-5, 10) is 655355, which shifts to 9 without it, 10 with it.
constexpr int ScoreEG(int s) { return static_cast<int>(static_cast<uint32_t>(s) + 32768u) >> 16; }

enum : int { MG = 0, EG = 1 };

inline constexpr int PieceValues[8][2] = {{100, 123},   {463, 392}, {473, 417}, {639, 717},
                                          {1313, 1348}, {0, 0},     {0, 0},     {0, 0}};

inline constexpr int PawnValue = MakeScore(100, 123);
inline constexpr int KnightValue = MakeScore(463, 392);
inline constexpr int BishopValue = MakeScore(473, 417);
inline constexpr int RookValue = MakeScore(639, 717);
inline constexpr int QueenValue = MakeScore(1313, 1348);
inline constexpr int KingValue = MakeScore(0, 0);
