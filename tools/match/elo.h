#pragma once
// Elo difference from a match's wins, draws and losses, with a 95% confidence interval from the
// spread of the per-game scores.
#include <cmath>
#include <limits>

// Elo difference of a player that scores the fraction p; infinite at 0 and 1.
inline double eloFromScore(double p) {
    if (p <= 0) return -std::numeric_limits<double>::infinity();
    if (p >= 1) return std::numeric_limits<double>::infinity();
    return -400.0 * std::log10(1.0 / p - 1.0) + 0.0;  // + 0.0: an even score is +0, not -0
}

struct EloEstimate {
    double score;  // points per game, 0 to 1
    double elo;
    double low, high;  // 95% interval; infinite where the score interval reaches 0 or 1
    double errorBar;   // half the interval's width
};

// The estimate and its 95% interval from a mean score and the variance of one sample's score over n.
inline EloEstimate eloEstimateFrom(double score, double variance, double n) {
    double margin = 1.96 * std::sqrt(variance / n);
    EloEstimate e;
    e.score = score;
    e.elo = eloFromScore(score);
    e.low = eloFromScore(score - margin);
    e.high = eloFromScore(score + margin);
    e.errorBar =
        std::isfinite(e.low) && std::isfinite(e.high) ? (e.high - e.low) / 2 : std::numeric_limits<double>::infinity();
    return e;
}

inline EloEstimate estimateElo(int wins, int draws, int losses) {
    int n = wins + draws + losses;
    if (n == 0) return {0.5, 0, 0, 0, 0};
    double p = (wins + 0.5 * draws) / n;
    double variance = (wins * (1 - p) * (1 - p) + draws * (0.5 - p) * (0.5 - p) + losses * p * p) / n;
    return eloEstimateFrom(p, variance, n);
}
