#pragma once
// The match tool's tuner: simultaneous perturbation stochastic approximation over the search's
// tunable values. Each iteration is one game pair (one opening, both colours) between the same
// engine with every value moved by +c or -c at once (a random sign per value, the same move for
// all values of a side); the pair's result, the plus side's points less the minus side's, moves
// every value toward the side that scored. The steps shrink over the run as the usual schedule
// has them: c_k = c / k^gamma, a_k = a / (A + k)^alpha, with c and a chosen so that at the last
// iteration c_k is the value's step and a_k / c_k^2 is rEnd.
//
// The run lives in a small text file, rewritten after every pair, from which it resumes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/random.h"

struct SpsaParam {
    std::string name;
    double value;  // the estimate so far, unrounded
    int min, max;
    double cEnd;  // the perturbation at the end of the run
};

struct SpsaRun {
    int iterations = 0;  // game pairs of the whole run
    int done = 0;        // pairs whose result has been applied
    uint64_t seed = 0;   // the signs of pair k come from the seed and k alone
    double rEnd = 0.002, alpha = 0.602, gamma = 0.101;
    long long wins = 0, draws = 0, losses = 0;  // games of the plus side
    std::string clock;                          // what the games were played at, for the reader
    std::vector<SpsaParam> params;
};

// One pair's perturbation: the sign of each value, its c_k, and the values each side plays with.
struct SpsaPoint {
    int k = 0;
    std::vector<int> sign;
    std::vector<double> c;
    std::vector<int> plus, minus;
};

inline double spsaA(const SpsaRun& run) { return 0.1 * run.iterations; }

// Pair k (1 to iterations) from the values as they stand.
inline SpsaPoint spsaPoint(const SpsaRun& run, int k) {
    SpsaPoint point;
    point.k = k;
    const double n = run.iterations;
    for (std::size_t i = 0; i < run.params.size(); i++) {
        const SpsaParam& p = run.params[i];
        const int sign = firstRandom(run.seed ^ firstRandom(static_cast<uint64_t>(k) * 1024 + i)) & 1 ? 1 : -1;
        const double c = p.cEnd * std::pow(n, run.gamma) / std::pow(k, run.gamma);
        auto side = [&](double v) { return static_cast<int>(std::lround(std::clamp<double>(v, p.min, p.max))); };
        point.sign.push_back(sign);
        point.c.push_back(c);
        point.plus.push_back(side(p.value + c * sign));
        point.minus.push_back(side(p.value - c * sign));
    }
    return point;
}

// Applies the result of pair point.k: the plus side's points less the minus side's (-2 to 2).
inline void spsaApply(SpsaRun& run, const SpsaPoint& point, double result) {
    const double n = run.iterations, bigA = spsaA(run);
    for (std::size_t i = 0; i < run.params.size(); i++) {
        SpsaParam& p = run.params[i];
        const double a = run.rEnd * p.cEnd * p.cEnd * std::pow(bigA + n, run.alpha);
        const double ak = a / std::pow(bigA + point.k, run.alpha);
        p.value = std::clamp<double>(p.value + ak / point.c[i] * result * point.sign[i], p.min, p.max);
    }
    run.done++;
}

inline std::string spsaStateText(const SpsaRun& run) {
    std::ostringstream out;
    out.precision(10);
    out << "# SPSA run of the match tool (--spsa): rewritten after every game pair; the same command\n"
        << "# resumes it. param: name, value so far, min, max, perturbation at the end.\n"
        << "iterations " << run.iterations << "\ndone " << run.done << "\nseed " << run.seed << "\nr_end " << run.rEnd
        << "\nalpha " << run.alpha << "\ngamma " << run.gamma << "\nclock " << run.clock << "\nplus_side " << run.wins
        << " " << run.draws << " " << run.losses << "\n";
    out.precision(6);
    for (const SpsaParam& p : run.params)
        out << "param " << p.name << " " << std::fixed << p.value << std::defaultfloat << " " << p.min << " " << p.max
            << " " << p.cEnd << "\n";
    return out.str();
}

// Reads a state file's text; false with the line and what is wrong in error.
inline bool readSpsaState(const std::string& text, SpsaRun& run, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    SpsaRun read;
    int required = 0;  // bits: iterations, done, seed and clock, each given once
    while (std::getline(in, line)) {
        number++;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string key;
        words >> key;
        bool good = true;
        const auto once = [&](int bit) {
            const bool first = !(required & bit);
            required |= bit;
            return first;
        };
        if (key == "iterations")
            good = once(1) && (words >> read.iterations) && read.iterations > 0;
        else if (key == "done")
            good = once(2) && (words >> read.done) && read.done >= 0;
        else if (key == "seed")
            good = once(4) && (words >> read.seed);
        else if (key == "r_end")
            good = !!(words >> read.rEnd) && read.rEnd > 0;
        else if (key == "alpha")
            good = !!(words >> read.alpha) && read.alpha > 0;
        else if (key == "gamma")
            good = !!(words >> read.gamma) && read.gamma > 0;
        else if (key == "clock")
            good = once(8) && (words >> read.clock);
        else if (key == "plus_side")
            good = !!(words >> read.wins >> read.draws >> read.losses);
        else if (key == "param") {
            SpsaParam p;
            good = !!(words >> p.name >> p.value >> p.min >> p.max >> p.cEnd) && p.min < p.max && p.cEnd > 0 &&
                   p.value >= p.min && p.value <= p.max;
            read.params.push_back(p);
        } else
            good = false;
        std::string rest;
        if (good && (words >> rest)) good = false;
        if (!good) {
            error = "line " + std::to_string(number) + ": " + line;
            return false;
        }
    }
    if (required != 15 || read.params.empty()) {
        error = "iterations, done, seed, clock and at least one param are needed";
        return false;
    }
    if (read.done > read.iterations) {
        error = "more pairs done than the run has";
        return false;
    }
    run = read;
    return true;
}

// Writes the state beside its file and renames it over: a run stopped at any moment leaves the
// last complete state.
inline bool writeSpsaState(const std::string& path, const SpsaRun& run) {
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << spsaStateText(run);
        if (!out.flush()) return false;
    }
    return std::rename(partial.c_str(), path.c_str()) == 0;
}
