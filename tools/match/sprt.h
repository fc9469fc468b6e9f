#pragma once
// The sequential probability ratio test of the match tool, over game pairs (one opening played
// with both colours). A pair scores 0, 1/2, 1, 3/2 or 2 points for engine 1: the five counts are
// the pentanomial of the match. The hypotheses are on the expected score per game, written as
// logistic Elo differences: H0 "engine 1 is ELO0 stronger", H1 "engine 1 is ELO1 stronger".
// Nothing else about the distribution of pair scores is assumed: the test is the generalized SPRT,
// whose log-likelihood ratio compares the most likely distribution with mean score s1 against
// the most likely one with mean score s0.
#include <cmath>

#include "elo.h"

struct Pentanomial {
    long long counts[5] = {0, 0, 0, 0, 0};  // [k]: pairs in which engine 1 scored k/2 points
};

// Adds a pair in which engine 1 scored `points` (0 to 2, in halves).
inline void addPair(Pentanomial& p, double points) { p.counts[static_cast<int>(std::lround(points * 2))]++; }

inline long long pairCount(const Pentanomial& p) {
    long long n = 0;
    for (long long c : p.counts) n += c;
    return n;
}

// Expected score per game of a player `elo` points stronger: the logistic model, the inverse of
// eloFromScore.
inline double scoreFromElo(double elo) { return 1 / (1 + std::pow(10.0, -elo / 400)); }

struct SprtBounds {
    double lower, upper;  // accept H0 at or below lower, H1 at or above upper
};

// alpha: the chance of accepting H1 when H0 holds; beta: of accepting H0 when H1 holds.
inline SprtBounds sprtBounds(double alpha, double beta) {
    return {std::log(beta / (1 - alpha)), std::log((1 - beta) / alpha)};
}

// How much less likely the pair results are under the best distribution of pair scores with mean
// (per game) s than under their own frequencies, as a log. By duality this is the largest value
// of h(l) = sum n_k log(1 + l (x_k - s)) over the l where every weight 1 + l (x - s) stays >= 0
// for all five pair scores x = 0, 1/4, ..., 1, observed or not; when the best l lies at an end of
// that range the best distribution puts weight on an unobserved extreme score.
inline double pentanomialDistance(const Pentanomial& p, double s) {
    auto slope = [&](double l) {
        double d = 0;
        for (int k = 0; k < 5; k++)
            if (p.counts[k]) d += p.counts[k] * (k / 4.0 - s) / (1 + l * (k / 4.0 - s));
        return d;
    };
    // The weights of the scores 1 and 0 reach zero at the ends. h is concave: halve the range on
    // the sign of its slope; a best l at an end is approached as closely as doubles allow.
    double a = -1 / (1 - s), b = 1 / s;
    for (int i = 0; i < 200; i++) {
        double mid = (a + b) / 2;
        if (mid == a || mid == b) break;
        (slope(mid) > 0 ? a : b) = mid;
    }
    double best = (a + b) / 2;
    double h = 0;
    for (int k = 0; k < 5; k++)
        if (p.counts[k]) h += p.counts[k] * std::log(1 + best * (k / 4.0 - s));
    return h;
}

// The log-likelihood ratio of H1 (Elo elo1) against H0 (Elo elo0).
inline double sprtLLR(const Pentanomial& p, double elo0, double elo1) {
    return pentanomialDistance(p, scoreFromElo(elo0)) - pentanomialDistance(p, scoreFromElo(elo1));
}

enum class SprtDecision { CONTINUE, ACCEPT_H0, ACCEPT_H1 };

inline SprtDecision sprtDecide(double llr, SprtBounds bounds) {
    if (llr >= bounds.upper) return SprtDecision::ACCEPT_H1;
    if (llr <= bounds.lower) return SprtDecision::ACCEPT_H0;
    return SprtDecision::CONTINUE;
}

// Elo difference from the pairs, with a 95% interval from the spread of the pair scores: the two
// games of a pair share an opening, so their results are not independent, and the pairs give the
// honest error bar.
inline EloEstimate pentanomialElo(const Pentanomial& p) {
    long long n = pairCount(p);
    if (n == 0) return {0.5, 0, 0, 0, 0};
    double mean = 0;
    for (int k = 0; k < 5; k++) mean += p.counts[k] * (k / 4.0);
    mean /= n;
    double variance = 0;
    for (int k = 0; k < 5; k++) variance += p.counts[k] * (k / 4.0 - mean) * (k / 4.0 - mean);
    variance /= n;
    return eloEstimateFrom(mean, variance, static_cast<double>(n));
}
