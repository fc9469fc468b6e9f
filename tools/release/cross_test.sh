#!/usr/bin/env bash
# Runs a cross-built test program under its emulator (wine, qemu-aarch64), split into JOBS shards
# that run side by side (GoogleTest's own sharding), and fails if any shard fails. Each shard's
# output is kept beside the program (NAME.shard-N.log); a failing shard's is printed.
#
#   tools/release/cross_test.sh "EMULATOR..." PROGRAM JOBS [gtest arguments...]
set -uo pipefail
cd "$(dirname "$0")/../.."
emulator=$1 program=$2 jobs=$3
shift 3
[ "$jobs" -ge 1 ] 2>/dev/null || jobs=1

# One run alone first: Wine makes its prefix on the first start, and shards starting together on a
# fresh prefix race to make it.
$emulator "$program" --gtest_list_tests >/dev/null 2>&1 || true

pids=()
for ((i = 0; i < jobs; i++)); do
  GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$i $emulator "$program" "$@" >"$program.shard-$i.log" 2>&1 &
  pids+=($!)
done
# A shard passed when it exited with 0 and GoogleTest said so in its last summary: a program that
# crashed under Wine can still leave with status 0 (Wine's debugger takes over and ends it).
failed=0
for ((i = 0; i < jobs; i++)); do
  log=$program.shard-$i.log
  if wait "${pids[$i]}" && grep -q '^\[==========\] .* ran\.' "$log" && ! grep -q '^\[  FAILED  \]' "$log"; then
    grep -h '^\[  PASSED  \]\|^\[  SKIPPED \] [0-9]' "$log" | sed "s/^/shard $i: /"
  else
    echo "shard $i of $program failed:"
    cat "$log"
    failed=1
  fi
done
exit $failed
