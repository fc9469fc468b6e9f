#!/usr/bin/env bash
# Self-play check: the engine against itself through UCI, one thread against two, refereed by the
# match tool. First games at a fixed 100 ms per move ("go movetime 100"), where every move that
# takes longer than 150 ms is listed; then games under a clock of 2 s + 0.05 s per move. Every
# illegal move, crash, hang and loss on time is listed. Exit status 1 when anything was found.
#
#   tools/match/selfplay.sh [--engine PATH] [--games N] [--clock-games N] [--concurrency N]
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
engine=$root/build/velloric-popcnt
match=$root/build/match
games=40
clockGames=20
concurrency=2

while [ $# -gt 0 ]; do
    case $1 in
        --engine) engine=$2 ;;
        --games) games=$2 ;;
        --clock-games) clockGames=$2 ;;
        --concurrency) concurrency=$2 ;;
        *) sed -n '2,8s/^# \{0,1\}//p' "$0"; exit 2 ;;
    esac
    shift 2
done
for program in "$engine" "$match"; do
    if [ ! -x "$program" ]; then
        echo "$program not found: build first (make)"
        exit 2
    fi
done

status=0
common=(--name1 threads1 --name2 threads2 --threads1 1 --threads2 2 --concurrency "$concurrency")

echo "== $games games at 100 ms per move: $engine, Threads 1 against Threads 2"
"$match" "$engine" "$engine" "${common[@]}" --games "$games" --movetime 100 --late-margin 50 || status=1

echo
echo "== $clockGames games at 2000 ms + 50 ms per move: $engine, Threads 1 against Threads 2"
"$match" "$engine" "$engine" "${common[@]}" --games "$clockGames" --tc 2000+50 || status=1

echo
if [ $status -eq 0 ]; then echo "self-play: no faults, no late moves"; else echo "self-play: FAULTS OR LATE MOVES (see above)"; fi
exit $status
