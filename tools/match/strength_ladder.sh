#!/usr/bin/env bash
# Measures the strength settings on the Elo scale of an anchor engine and prints the table.
#
# Anchored points: Velloric at UCI_Elo SETTING against the anchor (Stockfish by default) at its own
# UCI_Elo ANCHOR; the setting measures ANCHOR + the Elo difference of the match. Chained points,
# below the anchor's range: Velloric against itself, each setting against the next stronger one,
# the differences added to the first setting's measured value (error bars added in quadrature).
#
#   tools/match/strength_ladder.sh [--games N] [--tc BASE_MS+INC_MS] [--engine PATH] [--anchor PATH]
#                            [--match PATH] [--cores LIST] [--concurrency N] [--out DIR]
#                            [--points "SETTING:ANCHOR ..."] [--chain "SETTING SETTING ..."]
#                            [--chain-games N] [--table-only]
#
# --cores pins the games to those processors (taskset; "" for no pinning). --chain starts at a setting of --points (its measured value) and goes down: "1350 1150 950"
# plays 1150 against 1350, then 950 against 1150. Every match's output is kept in --out as
# point-SETTING-ANCHOR.txt or chain-LOWER-UPPER.txt; a match whose file is complete is not played
# again, so an interrupted ladder resumes, and --table-only prints the table of what is there.
# Copy the engine to a fixed path first: rebuilding must not change it under running games.
set -euo pipefail

games=200
chainGames=""  # --games unless given: games between two of our own settings are quick
tc=10000+100
engine=build/velloric-popcnt
anchor=/usr/games/stockfish
match=build/match
cores=12-14
concurrency=3
out=ladder
# The published ladder: the knots of the level table (1800, 1950 and 2250 against the anchor's
# nearest step), settings between them against the same Elo, and our own settings below the
# anchor's range.
points="1350:1350 1450:1450 1600:1600 1700:1700 1800:1850 1900:1900 1950:2100 2100:2100 2250:2350 2350:2350 2450:2450"
chain="1350 1000 600 410"
tableOnly=0

while [ $# -gt 0 ]; do
    case "$1" in
        --games) games=$2; shift 2 ;;
        --chain-games) chainGames=$2; shift 2 ;;
        --tc) tc=$2; shift 2 ;;
        --engine) engine=$2; shift 2 ;;
        --anchor) anchor=$2; shift 2 ;;
        --match) match=$2; shift 2 ;;
        --cores) cores=$2; shift 2 ;;
        --concurrency) concurrency=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        --points) points=$2; shift 2 ;;
        --chain) chain=$2; shift 2 ;;
        --table-only) tableOnly=1; shift ;;
        *) sed -n '2,20p' "$0" >&2; exit 2 ;;
    esac
done
mkdir -p "$out"

# A match's result file is complete once match has printed its summary.
complete() { [ -f "$1" ] && grep -q '^faults:' "$1"; }

play() {  # result file, games, then the match's further arguments
    local file=$1 n=$2; shift 2
    if complete "$file" || [ "$tableOnly" = 1 ]; then return 0; fi
    echo "playing $(basename "$file" .txt): $n games at $tc ms" >&2
    local pin=()
    [ -z "$cores" ] || pin=(taskset -c "$cores")
    "${pin[@]}" "$match" --games "$n" --tc "$tc" --concurrency "$concurrency" "$@" > "$file.part" || true
    mv "$file.part" "$file"
}

# "elo DIFF ERROR W D L" of a result file, or nothing when it has none yet.
result() {
    complete "$1" || return 0
    awk '/^wins / { w = $2; d = $4; l = $6 }
         /^elo / { e = $2; err = $4 }
         END { if (e != "") print e + 0, (err == "inf" ? "inf" : err + 0), w, d, l }' "$1"
}

for p in $points; do
    setting=${p%%:*} anchored=${p##*:}
    play "$out/point-$setting-$anchored.txt" "$games" "$engine" "$anchor" --name1 "velloric-$setting" --name2 "anchor-$anchored" \
        --option1 UCI_LimitStrength=true --option1 "UCI_Elo=$setting" \
        --option2 UCI_LimitStrength=true --option2 "UCI_Elo=$anchored"
done
set -- $chain
while [ $# -ge 2 ]; do
    play "$out/chain-$2-$1.txt" "${chainGames:-$games}" "$engine" "$engine" --name1 "velloric-$2" --name2 "velloric-$1" \
        --option1 UCI_LimitStrength=true --option1 "UCI_Elo=$2" \
        --option2 UCI_LimitStrength=true --option2 "UCI_Elo=$1"
    shift
done

printf '%-8s %-20s %9s %8s %6s %-12s %s\n' setting against measured error games "+ = -" "tc (ms)"
declare -A measured error
for p in $points; do
    setting=${p%%:*} anchored=${p##*:}
    r=$(result "$out/point-$setting-$anchored.txt")
    [ -n "$r" ] || { printf '%-8s %-20s %9s\n' "$setting" "anchor $anchored" "(not played)"; continue; }
    read -r diff err w d l <<< "$r"
    measured[$setting]=$(awk -v a="$anchored" -v x="$diff" 'BEGIN { printf "%.0f", a + x }')
    error[$setting]=$err
    printf '%-8s %-20s %9s %8s %6d %-12s %s\n' "$setting" "anchor $anchored" "${measured[$setting]}" "$err" \
        $((w + d + l)) "$w $d $l" "$tc"
done
set -- $chain
while [ $# -ge 2 ]; do
    upper=$1 lower=$2; shift
    r=$(result "$out/chain-$lower-$upper.txt")
    if [ -z "$r" ] || [ -z "${measured[$upper]:-}" ]; then
        printf '%-8s %-20s %9s\n' "$lower" "velloric $upper" "(not played)"
        continue
    fi
    read -r diff err w d l <<< "$r"
    measured[$lower]=$(awk -v a="${measured[$upper]}" -v x="$diff" 'BEGIN { printf "%.0f", a + x }')
    error[$lower]=$(awk -v a="${error[$upper]}" -v b="$err" \
        'BEGIN { if (a == "inf" || b == "inf") print "inf"; else printf "%.0f", sqrt(a * a + b * b) }')
    printf '%-8s %-20s %9s %8s %6d %-12s %s\n' "$lower" "velloric $upper" "${measured[$lower]}" "${error[$lower]}" \
        $((w + d + l)) "$w $d $l" "$tc"
done
