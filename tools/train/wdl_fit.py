#!/usr/bin/python3
"""Fits the win/draw/loss model that UCI_ShowWDL reports, from self-play records of the match tool.

    match ENGINE ENGINE --nodes 10000 --random-plies 2 --games 10000 --record games.txt
    tools/train/wdl_fit.py games.txt [more.txt ...] [--png wdl_fit.png] [--write src/uci/wdl.cpp] [--network]

With --network the games were played with the network ("--option Use NNUE=true"), whose model
has constants of its own: --write replaces those (NetworkWdlMidpoint, NetworkWdlSpread).

Each record line is "game ply move-number material cp|mate value result": the mover's score in
centipawns, the material on the board (pawns 1, minors 3, rooks 5, queens 9, both sides; 78 at
the start) and the game's result for the mover (1, 0.5, 0). Mate scores are left out: the model
is not asked about them.

The model: with x = material / 78,
    a(x) = A0 + A1 x + A2 x^2 + A3 x^3   (the score at which a win is as likely as not)
    b(x) = B0 + B1 x + B2 x^2 + B3 x^3   (how quickly that changes with the score)
    P(win) = 1 / (1 + exp((a - s) / b)),  P(loss) = 1 / (1 + exp((a + s) / b)),  P(draw) the rest.
The constants are the maximum-likelihood fit over every recorded position (Newton's method on the
log-likelihood, the gradient exact, its Hessian by differences). The script prints them as they
stand in src/uci/wdl.cpp (--write puts them there), a table of predicted against observed rates by score, and, with --png,
draws the same comparison for three ranges of material with gnuplot.
"""
import math
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

MAX_MATERIAL = 78
SCORE_CLAMP = 2000  # beyond this every recorded game is decided; clamping keeps the cells few
DEGREE = 3


def read_records(paths):
    """Counts of wins, draws and losses per (score, material) cell."""
    cells = {}
    positions = games = 0
    for path in paths:
        seen = set()
        with open(path) as f:
            for line in f:
                field = line.split()
                if len(field) != 7 or field[4] != "cp":
                    continue
                seen.add(field[0])
                score = max(-SCORE_CLAMP, min(SCORE_CLAMP, int(field[5])))
                material = int(field[3])
                result = float(field[6])
                counts = cells.setdefault((score, material), [0, 0, 0])
                counts[0 if result == 1 else 1 if result == 0.5 else 2] += 1
                positions += 1
        games += len(seen)
    keys = np.array(list(cells.keys()), dtype=float)
    counts = np.array(list(cells.values()), dtype=float)
    return keys[:, 0], keys[:, 1] / MAX_MATERIAL, counts, positions, games


def sigmoid(z):
    return 0.5 * (1 + np.tanh(0.5 * z))  # no overflow for large |z|


def probabilities(theta, s, x):
    powers = np.vander(x, DEGREE + 1, increasing=True)
    a = powers @ theta[: DEGREE + 1]
    b = powers @ theta[DEGREE + 1:]
    w = sigmoid((s - a) / b)
    l = sigmoid((-s - a) / b)
    return w, l, a, b, powers


def log_likelihood(theta, s, x, counts):
    w, l, a, b, powers = probabilities(theta, s, x)
    d = 1 - w - l
    eps = 1e-12
    if np.any(b <= 0) or np.any(d <= 0):
        return -math.inf, None
    value = counts[:, 0] @ np.log(w + eps) + counts[:, 1] @ np.log(d + eps) + counts[:, 2] @ np.log(l + eps)
    # Derivatives of each probability by a and b: dσ/dz = σ(1 - σ), z = (±s - a) / b.
    dw = w * (1 - w)
    dl = l * (1 - l)
    u, v = (s - a) / b, (-s - a) / b
    dw_da, dw_db = -dw / b, -dw * u / b
    dl_da, dl_db = -dl / b, -dl * v / b
    dd_da, dd_db = -dw_da - dl_da, -dw_db - dl_db
    g_a = counts[:, 0] * dw_da / (w + eps) + counts[:, 1] * dd_da / (d + eps) + counts[:, 2] * dl_da / (l + eps)
    g_b = counts[:, 0] * dw_db / (w + eps) + counts[:, 1] * dd_db / (d + eps) + counts[:, 2] * dl_db / (l + eps)
    gradient = np.concatenate([powers.T @ g_a, powers.T @ g_b])
    return value, gradient


def fit(s, x, counts):
    theta = np.zeros(2 * (DEGREE + 1))
    theta[0], theta[DEGREE + 1] = 150.0, 100.0  # a start every cell accepts
    value, gradient = log_likelihood(theta, s, x, counts)
    for _ in range(200):
        n = len(theta)
        hessian = np.zeros((n, n))
        for i in range(n):
            h = 1e-4 * max(1.0, abs(theta[i]))
            step = np.zeros(n)
            step[i] = h
            hessian[:, i] = (log_likelihood(theta + step, s, x, counts)[1] - log_likelihood(theta - step, s, x, counts)[1]) / (2 * h)
        hessian = 0.5 * (hessian + hessian.T)
        try:
            direction = -np.linalg.solve(hessian, gradient)
        except np.linalg.LinAlgError:
            direction = gradient
        if direction @ gradient <= 0:  # not an ascent direction: fall back to the gradient
            direction = gradient / max(1.0, np.linalg.norm(gradient))
        t = 1.0
        while t > 1e-10:
            candidate = theta + t * direction
            new_value, new_gradient = log_likelihood(candidate, s, x, counts)
            if new_value > value:
                break
            t *= 0.5
        else:
            break
        improvement = new_value - value
        theta, value, gradient = candidate, new_value, new_gradient
        if improvement < 1e-7:
            break
    return theta, value


def rates_by_score(theta, s, x, counts, low, high, edges):
    """Observed and predicted win, draw and loss rates per score bin, for materials in [low, high]."""
    w, l, _, _, _ = probabilities(theta, s, x)
    d = 1 - w - l
    material = np.rint(x * MAX_MATERIAL)
    rows = []
    for lo, hi in zip(edges[:-1], edges[1:]):
        inside = (s >= lo) & (s < hi) & (material >= low) & (material <= high)
        n = counts[inside].sum()
        if n < 50:
            continue
        weight = counts[inside].sum(axis=1)
        observed = counts[inside].sum(axis=0) / n
        predicted = [(p[inside] @ weight) / n for p in (w, d, l)]
        centre = (s[inside] @ weight) / n
        rows.append((lo, hi, centre, int(n), observed, predicted))
    return rows


def draw_png(theta, s, x, counts, path):
    bands = [(60, 78, "material 60-78"), (30, 59, "material 30-59"), (0, 29, "material 0-29")]
    edges = np.arange(-800, 801, 25)
    colours = ["#1f77b4", "#d62728", "#2ca02c"]
    with tempfile.TemporaryDirectory() as tmp:
        for i, (low, high, _) in enumerate(bands):
            with open(os.path.join(tmp, f"band{i}.dat"), "w") as out:
                for _, _, centre, n, observed, predicted in rates_by_score(theta, s, x, counts, low, high, edges):
                    out.write(f"{centre:.1f} {observed[0]:.4f} {observed[1]:.4f} {predicted[0]:.4f} {predicted[1]:.4f} {n}\n")
        script = [
            "set terminal pngcairo size 1400,560 font ',11'",
            f"set output '{os.path.abspath(path)}'",
            "set multiplot layout 1,2 title 'Velloric self-play: observed (points) and fitted (lines) rates by score'",
            "set xlabel 'score (centipawns, side to move)'",
            "set grid",
            "set key left top",
            "set yrange [0:1]",
        ]
        for column, title in ((2, "win rate"), (3, "draw rate")):
            plots = []
            for i, (_, _, name) in enumerate(bands):
                data = os.path.join(tmp, f"band{i}.dat")
                plots.append(f"'{data}' using 1:{column} with points pt 7 ps 0.6 lc rgb '{colours[i]}' title '{name} observed'")
                plots.append(f"'{data}' using 1:{column + 2} with lines lw 2 lc rgb '{colours[i]}' title '{name} fitted'")
            script.append(f"set title '{title}'")
            script.append("plot " + ", ".join(plots))
        script.append("unset multiplot")
        subprocess.run(["gnuplot"], input="\n".join(script), text=True, check=True)


def write_constants(path, lines, prefix=""):
    """Replaces the comment and the two arrays of the model's source with the new fit."""
    with open(path) as f:
        text = f.read()
    pattern = re.compile(r"^// Fitted by tools/train/wdl_fit\.py.*\n^constexpr double %sWdlMidpoint\[4\].*\n"
                         r"^constexpr double %sWdlSpread\[4\].*\n" % (prefix, prefix), re.M)
    if not pattern.search(text):
        raise SystemExit(f"{path}: no fitted constants to replace")
    with open(path, "w") as f:
        f.write(pattern.sub(lambda _: "\n".join(lines) + "\n", text, count=1))


def main(argv):
    png = write = None
    prefix = ""
    paths = []
    i = 0
    while i < len(argv):
        if argv[i] == "--network":
            prefix = "Network"
            i += 1
            continue
        if argv[i] in ("--png", "--write") and i + 1 < len(argv):
            if argv[i] == "--png":
                png = argv[i + 1]
            else:
                write = argv[i + 1]
            i += 2
            continue
        paths.append(argv[i])
        i += 1
    if not paths:
        print(__doc__, file=sys.stderr)
        return 2
    s, x, counts, positions, games = read_records(paths)
    theta, value = fit(s, x, counts)
    p, q = theta[: DEGREE + 1], theta[DEGREE + 1:]
    print(f"{games} games, {positions} positions with a centipawn score; log-likelihood {value:.1f}, "
          f"{-value / positions:.4f} per position")
    constants = [
        f"// Fitted by tools/train/wdl_fit.py (maximum likelihood) to {positions} positions of {games} self-play games"
        + (" with the network." if prefix else "."),
        "constexpr double %sWdlMidpoint[4] = {%s};" % (prefix, ", ".join(f"{c:.3f}" for c in p)),
        "constexpr double %sWdlSpread[4] = {%s};" % (prefix, ", ".join(f"{c:.3f}" for c in q)),
    ]
    print("\n".join(constants))
    # The C++ model clamps a at 0 and b at 1; say so if the fit needs it anywhere.
    grid = np.linspace(0, 1, 79)
    _, _, a, b, _ = probabilities(theta, np.zeros_like(grid), grid)
    if a.min() < 0 or b.min() < 1:
        print(f"note: a falls to {a.min():.1f} and b to {b.min():.1f} somewhere in the range of material")
    print()
    print("material   a (cp)   b (cp)   draw rate at score 0")
    for m in (78, 70, 60, 50, 40, 30, 20, 10):
        xm = np.array([m / MAX_MATERIAL])
        w, l, a, b, _ = probabilities(theta, np.array([0.0]), xm)
        print(f"{m:8d} {a[0]:8.1f} {b[0]:8.1f}   {1 - w[0] - l[0]:.3f}")
    print()
    edges = np.array([-SCORE_CLAMP - 1, -400, -300, -200, -150, -100, -50, -25, 0, 25, 50, 100, 150, 200, 300, 400,
                      SCORE_CLAMP + 1])
    print("| score | positions | win observed | win fitted | draw observed | draw fitted | loss observed | loss fitted |")
    print("|---|---|---|---|---|---|---|---|")
    for lo, hi, _, n, observed, predicted in rates_by_score(theta, s, x, counts, 0, MAX_MATERIAL, edges):
        name = f"below {hi}" if lo < -SCORE_CLAMP else f"{lo} and above" if hi > SCORE_CLAMP else f"{lo} to {hi - 1}"
        print(f"| {name} | {n} | {observed[0]:.3f} | {predicted[0]:.3f} | {observed[1]:.3f} | {predicted[1]:.3f} | "
              f"{observed[2]:.3f} | {predicted[2]:.3f} |")
    if write:
        write_constants(write, constants, prefix)
        print(f"\nwrote the constants into {write}")
    if png:
        draw_png(theta, s, x, counts, png)
        print(f"\nwrote {png}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
