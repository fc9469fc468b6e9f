#!/usr/bin/env bash
# Speed of the working tree against an earlier commit: builds REV beside the tree (git archive into a
# temporary folder, plain `make` there), builds the tree with `make`, copies each pair of programs
# to paths of equal length and runs them alternately, pinned to one core. For velloric,
# velloric-popcnt and velloric-avx2 (`bench`; the last where both sides have it and the processor
# has AVX2), each with the network and with the hand-made evaluation (`bench` after "setoption
# name Use NNUE value false", the rows marked hce), and perft_bench it prints each side's median time, the median of the
# per-round time ratios (old / new: above 1 means the tree is faster) and whether the node counts
# agree. Exits with 1 if any node count differs.
#
#   bench/compare.sh REV [--runs N] [--core C] [--depth D] [--keep]
#
# The machine is shared: keep other work off the chosen core, and use enough runs (default 7).
set -euo pipefail

usage() { echo "usage: $0 REV [--runs N] [--core C] [--depth D] [--keep]" >&2; exit 2; }
[ $# -ge 1 ] || usage
rev=$1; shift
runs=7 core=$(($(nproc) - 1)) depth=13 keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --core) core=$2; shift 2 ;;
    --depth) depth=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) usage ;;
  esac
done

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-4}
sha=$(git -C "$root" rev-parse --short "$rev^{commit}")
work=$(mktemp -d /tmp/velloric-compare.XXXXXX)
[ "$keep" = 1 ] || trap 'rm -rf "$work"' EXIT

echo "building $sha in $work/src (log: $work/old.log)"
mkdir -p "$work/src"
git -C "$root" archive "$sha" | tar -x -C "$work/src"
make -C "$work/src" JOBS="$jobs" >"$work/old.log" 2>&1 || { tail -20 "$work/old.log"; exit 1; }
echo "building the working tree (log: $work/new.log)"
make -C "$root" JOBS="$jobs" >"$work/new.log" 2>&1 || { tail -20 "$work/new.log"; exit 1; }

# Both copies get the same file name in folders of the same name length.
mkdir -p "$work/o" "$work/n"
programs=(velloric velloric-popcnt)
if [ -x "$work/src/build/velloric-avx2" ] && [ -x "$root/build/velloric-avx2" ] && grep -qw avx2 /proc/cpuinfo; then
  programs+=(velloric-avx2)
fi
programs+=(perft_bench)
for p in "${programs[@]}"; do
  cp "$work/src/build/$p" "$work/o/$p"
  cp "$root/build/$p" "$work/n/$p"
done
# Each engine twice: with its default evaluation, the network, and with the hand-made one.
runs_of=()
for p in "${programs[@]}"; do
  runs_of+=("$p")
  [ "$p" = perft_bench ] || runs_of+=("$p hce")
done

# Runs one program; prints "milliseconds nodes".
measure() {
  local dir=$1 prog=$2 out
  if [ "${prog% hce}" != "$prog" ]; then
    out=$(cd "$dir" && printf 'setoption name Use NNUE value false\nbench %s 1 16\nquit\n' "$depth" |
      taskset -c "$core" "./${prog% hce}" 2>&1)
    echo "$(sed -n 's/^Time *: *\([0-9]*\).*/\1/p' <<<"$out") $(sed -n 's/^Nodes *: *\([0-9]*\).*/\1/p' <<<"$out")"
  elif [ "$prog" = perft_bench ]; then
    out=$(cd "$dir" && taskset -c "$core" ./perft_bench)
    sed -n 's/^total: nodes \([0-9]*\) time \([0-9]*\) ms.*/\2 \1/p' <<<"$out"
  else
    out=$(cd "$dir" && taskset -c "$core" "./$prog" bench "$depth" 1 16 2>&1)
    echo "$(sed -n 's/^Time *: *\([0-9]*\).*/\1/p' <<<"$out") $(sed -n 's/^Nodes *: *\([0-9]*\).*/\1/p' <<<"$out")"
  fi
}

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

status=0
echo "$runs alternating rounds on core $core, bench depth $depth; ratio = $sha time / tree time"
for prog in "${runs_of[@]}"; do
  old_t=() new_t=() ratios=() old_n="" new_n=""
  for ((i = 0; i < runs; i++)); do
    # Alternate which side goes first, so neither always runs on a warmer machine.
    if ((i % 2 == 0)); then
      read -r ot on < <(measure "$work/o" "$prog"); read -r nt nn < <(measure "$work/n" "$prog")
    else
      read -r nt nn < <(measure "$work/n" "$prog"); read -r ot on < <(measure "$work/o" "$prog")
    fi
    old_t+=("$ot") new_t+=("$nt")
    ratios+=("$(awk -v a="$ot" -v b="$nt" 'BEGIN {printf "%.4f", a / b}')")
    [ -z "$old_n" ] && old_n=$on && new_n=$nn
    if [ "$on" != "$old_n" ] || [ "$nn" != "$new_n" ]; then old_n="$old_n/$on" new_n="$new_n/$nn"; fi
  done
  mo=$(printf '%s\n' "${old_t[@]}" | median) mn=$(printf '%s\n' "${new_t[@]}" | median)
  mr=$(printf '%s\n' "${ratios[@]}" | median)
  if [ "$old_n" = "$new_n" ]; then same="nodes equal ($new_n)"; else same="NODES DIFFER: $old_n against $new_n"; status=1; fi
  printf '%-20s %s %7s ms   tree %7s ms   median ratio %s   %s\n' "$prog" "$sha" "$mo" "$mn" "$mr" "$same"
done
exit $status
