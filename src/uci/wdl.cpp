#include "uci/wdl.h"

#include <algorithm>
#include <cmath>

#include "board/bitboards.h"

namespace {

// Fitted by tools/train/wdl_fit.py (maximum likelihood) to 2522319 positions of 19964 self-play games.
constexpr double WdlMidpoint[4] = {589.928, -2126.758, 3058.413, -1431.579};
constexpr double WdlSpread[4] = {215.393, -538.742, 869.301, -379.147};
// Fitted by tools/train/wdl_fit.py (maximum likelihood) to 522802 positions of 3992 self-play games with the network.
constexpr double NetworkWdlMidpoint[4] = {847.037, -3456.088, 5364.166, -2687.421};
constexpr double NetworkWdlSpread[4] = {398.044, -1856.576, 3471.728, -1908.927};

constexpr int START_MATERIAL = 78;

// Scores this far out are mates or tablebase results: evaluations never come near.
constexpr int DECIDED = TB_WIN_SCORE - 2000;

double polynomial(const double (&c)[4], double x) { return ((c[3] * x + c[2]) * x + c[1]) * x + c[0]; }

}  // namespace

int wdlMaterial(const Board& board) {
    return popcount(board.byType[PAWN]) + 3 * popcount(board.byType[KNIGHT] | board.byType[BISHOP]) +
           5 * popcount(board.byType[ROOK]) + 9 * popcount(board.byType[QUEEN]);
}

WdlFigures wdlFromScore(int score, int material, WdlModel model) {
    if (score >= DECIDED) return {1000, 0, 0};
    if (score <= -DECIDED) return {0, 0, 1000};
    const double x = std::clamp(material, 0, START_MATERIAL) / static_cast<double>(START_MATERIAL);
    // A midpoint below 0 would let a win and a loss together pass certainty.
    const bool network = model == WdlModel::Network;
    const double a = std::max(0.0, polynomial(network ? NetworkWdlMidpoint : WdlMidpoint, x));
    const double b = std::max(1.0, polynomial(network ? NetworkWdlSpread : WdlSpread, x));
    const double s = score;
    int win = static_cast<int>(std::lround(1000 / (1 + std::exp((a - s) / b))));
    int loss = static_cast<int>(std::lround(1000 / (1 + std::exp((a + s) / b))));
    // Rounding may pass 1000 by one; the smaller figure gives way, which keeps both monotone.
    if (score >= 0)
        loss = std::min(loss, 1000 - win);
    else
        win = std::min(win, 1000 - loss);
    return {win, 1000 - win - loss, loss};
}

WdlFigures wdlFromTablebase(int score) {
    if (score > 0) return {1000, 0, 0};
    if (score < 0) return {0, 0, 1000};
    return {0, 1000, 0};
}
