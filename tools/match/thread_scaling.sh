#!/usr/bin/env bash
# Thread scaling: the built-in benchmark (50 fixed positions, each searched to the same depth)
# with 1, 2, 4 and 8 threads. For each count: the time to reach the depth on all positions, the
# nodes searched, nodes per second, and both figures as speed-ups over one thread (time_x: how
# much sooner the depth is reached; nps_x: raw speed). A threaded search does not repeat itself
# exactly, so each count runs several times and the run of median time is shown. The load
# average is printed too: other work on the machine skews the figures.
#
#   tools/match/thread_scaling.sh [--engine PATH] [--depth N] [--hash MB] [--threads "1 2 4 8"] [--runs N]
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
engine=$root/build/velloric-popcnt
depth=13
hash=64
threads="1 2 4 8"
runs=3

while [ $# -gt 0 ]; do
    case $1 in
        --engine) engine=$2 ;;
        --depth) depth=$2 ;;
        --hash) hash=$2 ;;
        --threads) threads=$2 ;;
        --runs) runs=$2 ;;
        *) sed -n '2,9s/^# \{0,1\}//p' "$0"; exit 2 ;;
    esac
    shift 2
done
if [ ! -x "$engine" ]; then
    echo "$engine not found: build first (make)"
    exit 2
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# One benchmark run: prints "time nodes nps".
benchOnce() {
    local out time nodes nps
    out=$("$engine" bench "$depth" "$1" "$hash") || return 1
    time=$(printf '%s\n' "$out" | sed -n 's/^Time  : \([0-9]*\)ms$/\1/p')
    nodes=$(printf '%s\n' "$out" | sed -n 's/^Nodes : \([0-9]*\)$/\1/p')
    nps=$(printf '%s\n' "$out" | sed -n 's/^NPS   : \([0-9]*\)$/\1/p')
    [ -n "$time" ] && [ -n "$nodes" ] && [ -n "$nps" ] || return 1
    echo "$time $nodes $nps"
}

echo "$engine bench $depth THREADS $hash, median of $runs runs, on $(nproc) cores"
printf '%7s %10s %14s %11s %8s %8s  %s\n' threads time_ms nodes nps time_x nps_x "load average before"
baseTime="" baseNps=""
for t in $threads; do
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    results=""
    for ((r = 0; r < runs; r++)); do
        line=$(benchOnce "$t") || { echo "bench with $t threads failed or printed no totals"; exit 1; }
        results+="$line"$'\n'
    done
    read -r time nodes nps <<<"$(printf '%s' "$results" | sort -n | sed -n "$(((runs + 1) / 2))p")"
    if [ -z "$baseTime" ]; then baseTime=$time baseNps=$nps; fi
    printf '%7s %10s %14s %11s %8s %8s  %s\n' "$t" "$time" "$nodes" "$nps" \
        "$(ratio "$baseTime" "$time")" "$(ratio "$nps" "$baseNps")" "$load"
done
