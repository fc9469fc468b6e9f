#!/usr/bin/env bash
# Thread scaling: the built-in benchmark (50 fixed positions, each searched to the same depth)
# with 1, 2, 4 and 8 threads. For each count: the time to reach the depth on all positions, the
# nodes searched, nodes per second, and both figures as speed-ups over one thread. The load
# average is shown beside each run, since other work on the machine skews the figures.
#
#   tools/thread_scaling.sh [--engine PATH] [--depth N] [--hash MB] [--threads "1 2 4 8"]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
engine=$root/build/velloric-popcnt
depth=11
hash=64
threads="1 2 4 8"

while [ $# -gt 0 ]; do
    case $1 in
        --engine) engine=$2 ;;
        --depth) depth=$2 ;;
        --hash) hash=$2 ;;
        --threads) threads=$2 ;;
        *) sed -n '2,7s/^# \{0,1\}//p' "$0"; exit 2 ;;
    esac
    shift 2
done
if [ ! -x "$engine" ]; then
    echo "$engine not found: build first (make)"
    exit 2
fi

echo "$engine bench $depth THREADS $hash on $(nproc) cores"
printf '%7s %10s %14s %11s %9s %9s  %s\n' threads time_ms nodes nps time_x nps_x "load average before"
baseTime="" baseNps=""
for t in $threads; do
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    out=$("$engine" bench "$depth" "$t" "$hash") || { echo "bench with $t threads failed"; exit 1; }
    time=$(printf '%s\n' "$out" | sed -n 's/^Time  : \([0-9]*\)ms$/\1/p')
    nodes=$(printf '%s\n' "$out" | sed -n 's/^Nodes : \([0-9]*\)$/\1/p')
    nps=$(printf '%s\n' "$out" | sed -n 's/^NPS   : \([0-9]*\)$/\1/p')
    if [ -z "$time" ] || [ -z "$nodes" ] || [ -z "$nps" ]; then
        echo "bench with $t threads printed no totals"
        exit 1
    fi
    [ -z "$baseTime" ] && baseTime=$time baseNps=$nps
    printf '%7s %10s %14s %11s %9s %9s  %s\n' "$t" "$time" "$nodes" "$nps" \
        "$(awk -v a="$baseTime" -v b="$time" 'BEGIN { printf "%.2f", b > 0 ? a / b : 0 }')" \
        "$(awk -v a="$nps" -v b="$baseNps" 'BEGIN { printf "%.2f", b > 0 ? a / b : 0 }')" "$load"
done
